/*
 * Registers itself with QDesktopServices for its schemes, collects the addresses delivered to
 * open, and unregisters on destruction.
 */
#include "kurlrecorder.h"

#include <QDesktopServices>

KUrlRecorder::KUrlRecorder(const QStringList& schemes, QObject* parent)
    : QObject(parent)
    , m_schemes(schemes)
{
    // Qt invokes "open" by name, so renaming the slot compiles but breaks delivery.
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

KUrlRecorder::~KUrlRecorder()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void KUrlRecorder::open(const QUrl& url)
{
    m_urls.append(url);
}
