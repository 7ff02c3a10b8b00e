#include "klogcapture.h"

#include <QtGlobal>

#include <cstring>

namespace {
struct Capture
{
    QByteArray category;
    QString prefix;
    QStringList lines;
    QtMessageHandler previous = nullptr;
    bool active = false;
};

Capture& capture()
{
    static Capture c;
    return c;
}
} // namespace

KLogCapture::KLogCapture(const char* category, const QString& prefix)
{
    Capture& c = capture();
    Q_ASSERT_X(!c.active, "KLogCapture", "one capture at a time");
    c.category = category;
    c.prefix = prefix;
    c.lines.clear();
    c.active = true;
    c.previous = qInstallMessageHandler(&KLogCapture::handle);
}

KLogCapture::~KLogCapture()
{
    Capture& c = capture();
    qInstallMessageHandler(c.previous);
    c.active = false;
}

QStringList KLogCapture::lines() const
{
    return capture().lines;
}

QStringList KLogCapture::takeLines()
{
    QStringList taken;
    taken.swap(capture().lines);
    return taken;
}

void KLogCapture::note(const QString& event)
{
    capture().lines << event;
}

QString KLogCapture::text() const
{
    return QStringLiteral("log: ") + capture().lines.join(QStringLiteral(" | "));
}

void KLogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    Capture& c = capture();
    if (context.category && std::strcmp(context.category, c.category.constData()) == 0
        && message.startsWith(c.prefix)) {
        QString line = type == QtWarningMsg ? message : QStringLiteral("<not a warning> ") + message;
        if (line.contains(QLatin1Char('\n')))
            line.prepend(QStringLiteral("<line feed inside> "));
        c.lines << line;
        return;
    }
    if (c.previous)
        c.previous(type, context, message);
}
