#include "klogcapture.h"

#include <QMutexLocker>

namespace {
KLogCapture* g_current = nullptr;
}

KLogCapture::KLogCapture(const char* category, const QString& prefix, int options)
    : m_category(category), m_prefix(prefix), m_options(options)
{
    Q_ASSERT(!g_current);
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
    const QStringList taken = m_lines;
    m_lines.clear();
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
    if (self && context.category && self->m_category == context.category
        && (self->m_prefix.isEmpty() || message.startsWith(self->m_prefix))) {
        QString line = message;
        if ((self->m_options & MarkOtherLevels) && type != QtWarningMsg)
            line.prepend(QStringLiteral("<wrong level> "));
        if ((self->m_options & MarkLineFeeds) && line.contains(QLatin1Char('\n')))
            line.prepend(QStringLiteral("<line feed inside> "));
        QMutexLocker locker(&self->m_mutex);
        self->m_lines << line;
        return;
    }
    if (self && self->m_previous)
        self->m_previous(type, context, message);
}
