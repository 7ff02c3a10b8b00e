/*
 * Holds the plugin's single root object and routes work between its parts. The homepage tab opens
 * either on command or at start-up, and both paths open the local store and count the start before
 * they ask for the window. Downloads and shortcuts are passed on to their owners, and the outcome
 * of a download comes back by signal to become an open document, a collection notice or a failure
 * notice.
 */
#include "plugin/khomepage.h"

#include "config/khomepageconfig.h"
#include "download/kdownloadrequest.h"
#include "download/ktemplatefolder.h"
#include "plugin/khomepagestartup.h"
#include "shell/kdocumentopener.h"

#include "tav/kxapplication.h"
#include "tav/kxstartup.h"

#include <QCoreApplication>


KHomepage* KHomepage::instance()
{
    // Destroyed when the plugin library is unloaded (or at exit).
    static KHomepage homepage;
    return &homepage;
}

KHomepage::KHomepage()
    : QObject(nullptr)
    , m_shortcut()
    , m_downloader()
    , m_notice()
    , m_collections()
    , m_mainWindow(this)
    , m_config(KHomepageConfig::instance())
{
    connect(&m_downloader, &KDownloader::templateDownloaded, this, &KHomepage::on_templateDownloaded);
    // The start count is written once the page shows, or at the latest when the shell quits.
    connect(&m_mainWindow, &KHomepageMainWindow::pageLoaded, this, &saveHomepageStartCount);
    // Both signals lead to the same function; whichever comes second finds no count waiting and
    // writes nothing.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &saveHomepageStartCount);
}

KHomepage::~KHomepage() = default;

void KHomepage::showHomepage()
{
    // With a tab already there, the store and the count are left alone and the tab only comes
    // forward.
    if (!m_mainWindow.hasWindow()) {
        openLocalStore();
        countHomepageStart();
        m_mainWindow.openWindow();
    }
    m_mainWindow.activateWindow();
}

void KHomepage::startupOpen()
{
    if (!startupShowsHomepage())
        return;
    KxApplication* app = KxApplication::instance();
    if (!app || app->startupInfo()->getAppMode() != 0)
        return;
    // After a crash, a start without files opens no homepage. With files the crash check is
    // skipped here, and countHomepageStart() makes its own.
    if (app->startupInfo()->getFileList().isEmpty() && app->checkCrash())
        return;
    openLocalStore();
    countHomepageStart();
    m_mainWindow.openWindowDeferred();
}

KDownloadRecords* KHomepage::downloadRecords()
{
    return m_downloader.records();
}

void KHomepage::startDownload(const KDownloadRequest& request)
{
    m_downloader.download(request);
}

void KHomepage::downloadTemplate(const QUrl& url, const QString& category, const QString& name,
                                 const QString& md5)
{
    m_downloader.downloadTemplate(url, category, name, md5);
}

void KHomepage::createShortcut(const QString& name, const QString& linkUrl, const QString& picUrl,
                               const QString& desc, const KShortcutDone& done)
{
    m_shortcut.create(name, linkUrl, picUrl, desc, done);
}

void KHomepage::on_templateDownloaded(const QString& templFile, bool bSuccess, const KDownloadFailure& failure)
{
    // Must come first: after a failure there is no finished file to sort or open.
    if (!bSuccess) {
        m_notice.add(templFile, failure);
        return;
    }
    if (isFileSetPath(templFile))
        m_collections.add(templFile);
    else
        openDocument(templFile);
}
