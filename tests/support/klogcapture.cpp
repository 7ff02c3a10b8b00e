#include "klogcapture.h"

#include <QMutexLocker>

namespace {
KLogCapture* g_current = nullptr;
}

KLogCapture::KLogCapture(const char* category, const QString& prefix) : m_category(category), m_prefix(prefix)
{
    Q_ASSERT_X(!g_current, "KLogCapture", "one capture at a time");
    g_current = this;
    m_previous = qInstallMessageHandler(&KLogCapture::handle);
}

KLogCapture::~KLogCapture()
{
    qInstallMessageHandler(m_previous);
    g_current = nullptr;
}

QStringList KLogCapture::lines() const
{
    QMutexLocker locker(&m_mutex);
    return m_lines;
}

QStringList KLogCapture::takeLines()
{
    QMutexLocker locker(&m_mutex);
    QStringList taken;
    taken.swap(m_lines);
    return taken;
}

void KLogCapture::note(const QString& event)
{
    QMutexLocker locker(&m_mutex);
    m_lines << event;
}

QString KLogCapture::text() const
{
    return QStringLiteral("log: ") + lines().join(QStringLiteral(" | "));
}

void KLogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    KLogCapture* self = g_current;
    if (self && context.category && self->m_category == context.category && message.startsWith(self->m_prefix)) {
        QString line = type == QtWarningMsg ? message : QStringLiteral("<not a warning> ") + message;
        if (line.contains(QLatin1Char('\n')))
            line.prepend(QStringLiteral("<line feed inside> "));
        QMutexLocker locker(&self->m_mutex);
        self->m_lines << line;
        return;
    }
    if (self && self->m_previous)
        self->m_previous(type, context, message);
}
