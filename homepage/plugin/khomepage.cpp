#include "khomepage.h"

#include "config/khomepageconfig.h"
#include "plugin/khomepagestartup.h"

#include "tav/kxapplication.h"
#include "tav/kxstartup.h"

KHomepage* KHomepage::instance()
{
    // Destroyed when the plugin library is unloaded (or at exit).
    static KHomepage homepage;
    return &homepage;
}

KHomepage::KHomepage()
    : QObject(nullptr)
    , m_downloader()
    , m_mainWindow(this)
    , m_config(KHomepageConfig::instance())
{
}

KHomepage::~KHomepage() = default;

void KHomepage::showHomepage()
{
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
    if (app->startupInfo()->getFileList().isEmpty() && app->checkCrash())
        return;
    openLocalStore();
    countHomepageStart();
    m_mainWindow.openWindowDeferred();
}
