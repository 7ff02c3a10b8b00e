/*
 * Decides whether the homepage may open and whether it shows at start-up, and does the bookkeeping
 * of an opening. OEM settings decide when they are present, otherwise the interface language and
 * the blank-start setting do. countHomepageStart() leaves its result in a file-level variable that
 * saveHomepageStartCount() later writes and clears, so the two must run in that order. The
 * prefetch tests the start-up conditions ahead of time, before there is a window.
 */
#include "plugin/khomepagestartup.h"

#include "config/khomepageconfig.h"
#include "config/khomepagesettings.h"
#include "plugin/klocaldatapurge.h"
#include "storage/kdb.h"
#include "storage/klocalstorage.h"
#include "storage/krecentpins.h"
#include "storage/kwrittenfiles.h"
#include "web/khomeprefetch.h"

#include "tav/iactiontarget.h"
#include "tav/iuserinformation.h"
#include "tav/kxapplication.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"
#include "tav/kxstartup.h"
#include "tav/kxsuiteapplications.h"
#include "tav/tav.h"
#include "tav/tavcmditem.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QUrl>

bool openLocalStore()
{
    static bool opened = false;
    if (opened)
        return true;
    // A store that another process holds locked opens at its first use
    // instead, so the window does not wait for it.
    opened = KDB::instance()->open(homepageDbPath(), [] {
        // The chain stops at the first table that fails; the later ones are not tried.
        return KLocalStorage::instance()->ensureTable() && KWrittenFiles::instance()->ensureTable()
               && KRecentPins::instance()->ensureTable();
    });
    return opened;
}

namespace {
// The count to write; 0 when none waits.
int g_pendingStartCount = 0;
} // namespace

void countHomepageStart()
{
    static bool counted = false;
    if (counted)
        return;
    // Set before the work, so a start after a crash also uses up this process's one turn.
    counted = true;

    KxApplication* app = KxApplication::instance();
    // The pending count stays 0 on this path, so the stored count remains as it was.
    if (app && app->checkCrash()) {
        purgeLocalDataFolder();
        return;
    }
    int count = KxCommonSettings::storedValue(QStringLiteral("UserInfo/HomePageStartCount")).toInt() + 1;
    // A stored 4 becomes 5 and is kept; a stored 5 becomes 6, which purges and starts again at 1.
    // A missing value reads as 0 and gives 1.
    const bool purge = count > 5;
    if (purge)
        count = 1;
    g_pendingStartCount = count;
    if (purge)
        purgeLocalDataFolder();
}

void saveHomepageStartCount()
{
    if (g_pendingStartCount == 0)
        return;
    // Through the group: a key made here, not the literal, stays in QSettings'
    // cache of the file after this module is gone.
    KxCommonSettings settings;
    settings.beginGroup(QStringLiteral("UserInfo"));
    settings.setValue(QStringLiteral("HomePageStartCount"), g_pendingStartCount);
    settings.endGroup();
    // Keeps the call at quit from writing again what the page load already wrote.
    g_pendingStartCount = 0;
}

bool canOpenHomepage(KxMainWindow* host)
{
    if (!KHomepageConfig::instance()->oemEnabled())
        return false;

    IActionTarget* target = host ? host->actionTarget() : nullptr;
    // Without a window's own target, the application's takes the commands; a null host still ends
    // in false below.
    if (!target && KxApplication::instance())
        target = KxApplication::instance()->actionTarget();
    if (!target)
        return false;

    const tagTavCmdItem* item = tav::findTavCmd(tav::previewClosingCommand(QCoreApplication::applicationName()));
    if (!item)
        return false;

    quint32 answer = 0;
    // The requests go out in a fixed order: plain, then the probe for commands that answer one,
    // then finish. Only the probe's answer is looked at, so it is set to 0 beforehand.
    target->sendCommand(item->identifier, tavCmdCode(TavCmdPlainRequest, item->command), 0, &answer);
    if (item->flags & TavCmdAnswersStateProbe) {
        answer = 0;
        target->sendCommand(item->identifier, tavCmdCode(TavCmdStateProbeRequest, item->command), 0, &answer);
        // A non-zero answer: the application is in print preview.
        if (answer != 0)
            return false;
    }
    answer = 0;
    target->sendCommand(item->identifier, tavCmdCode(TavCmdFinishRequest, item->command), 0, &answer);

    return host && host->allowNewSubWindow();
}

int applicationIndex()
{
    const KxSuiteApplication* app = KxSuiteApplications::current();
    return app ? app->userInformationIndex : -1;
}

bool askUserInformation()
{
    IUserInformation* info = tav::GetUserInformation();
    if (!info)
        return false;
    quint16 answer = 0;
    const bool ok = info->homepageState(applicationIndex(), &answer);
    // The service object is reference counted; it is released before the result is judged, whether
    // or not the call succeeded.
    info->Release();
    // Only a successful call that answers 0 means yes.
    return ok && answer == 0;
}

bool startupShowsHomepage()
{
    KHomepageConfig* config = KHomepageConfig::instance();
    // A stored OEM value overrides the language rules below, also when it says no.
    if (config->hasOemEnabledValue())
        return config->oemEnabled() && config->oemStartup();
    KxApplication* app = KxApplication::instance();
    // Without an application object the id is 0, which falls to the default: no homepage.
    switch (app ? app->uiLanguageId() : 0) {
    case 1033:
    case 2052:
        return !startWithBlank();
    case 1041:
        return askUserInformation();
    default:
        return false;
    }
}

void prefetchStartupHomepage()
{
    // The conditions of the start-up opening that hold before the window
    // exists; a tab that does not load at once drops the request.
    KxApplication* app = KxApplication::instance();
    // Stricter than startupOpen(), which also accepts a start with files: the tab is then not
    // alone in the window and does not load at once.
    if (!app || app->startupInfo()->getAppMode() != 0 || !app->startupInfo()->getFileList().isEmpty()
        || app->checkCrash())
        return;
    KHomepageConfig* config = KHomepageConfig::instance();
    // oemEnabled() is asked separately because startupShowsHomepage() may decide by language
    // alone, while canOpenHomepage() will refuse the opening without it.
    if (!config->oemEnabled() || !startupShowsHomepage())
        return;
    KHomePrefetch::start(QUrl(config->homeUrl()), homepageCookiePath());
}

bool newBlankDocFlag()
{
    KxApplication* app = KxApplication::instance();
    // Matches startupOpen(), which opens no homepage after a crash without files, so the shell
    // needs a blank document.
    if (app && app->startupInfo()->getFileList().isEmpty() && app->checkCrash())
        return true;
    KHomepageConfig* config = KHomepageConfig::instance();
    bool showHomepage;
    // The interface language plays no part here, unlike in startupShowsHomepage().
    if (config->hasOemEnabledValue())
        showHomepage = config->oemEnabled() && config->oemStartup();
    else
        showHomepage = !startWithBlank();
    return !showHomepage;
}
