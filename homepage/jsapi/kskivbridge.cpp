#include "jsapi/kskivbridge.h"

#include "jsapi/ktextarray.h"
#include "shell/kdocumentopener.h"
#include "web/kactionbudget.h"

#include "tav/kapplibraries.h"
#include "tav/kxapplication.h"
#include "tav/tav.h"

#include "driftcase/kskivclient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace {

const QString kOk = QStringLiteral("ok");
const QString kError = QStringLiteral("error");
const QString kSkivNotExist = QStringLiteral("skivNotExist");

QString appPath()
{
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brenmoor"),
                             QStringLiteral("skiv"));
    return settings.value(QStringLiteral("apppath"), QString()).toString();
}

// The client, when it may be used; a registered library that cannot be
// bound counts as no client.
KSkivClient* availableClient()
{
    // The order matters: instance() binds the library on first use, so it is not called before the
    // application is found. It can still return null, which callers must test.
    return KSkivBridge::isSkivAvailable() ? KSkivClient::instance() : nullptr;
}

} // namespace

bool KSkivBridge::isSkivRegistered()
{
    KxApplication* app = KxApplication::instance();
    return app && app->libraries()->item(QStringLiteral("driftcase"));
}

bool KSkivBridge::isSkivAvailable()
{
    if (!isSkivRegistered())
        return false;
    if (QFileInfo::exists(tav::applicationDirPath() + QStringLiteral("/skivdesk")))
        return true;
    const QString path = appPath();
    return !path.isEmpty() && QFile::exists(path);
}

bool KSkivBridge::isSkivDeskRunning()
{
    return isProcessRunning(QFileInfo(appPath()).fileName(), QStringLiteral("/proc"));
}

// The process name is looked for inside appFileName, not the reverse: for "skivdesk.bin" a process
// "SkivDesk" matches, while "skivdesk.bin-helper" does not.
bool KSkivBridge::isProcessRunning(const QString& appFileName, const QString& procRoot)
{
    if (appFileName.isEmpty())
        return false;
    const QDir root(procRoot);
    const QStringList entries = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isPid = false;
        // Processes are the directories with a number for a name; others, such as "sys", are
        // skipped.
        entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        // Kernel threads have no name; the empty one would match everything.
        const QString name = processName(root.filePath(entry));
        if (!name.isEmpty() && appFileName.contains(name, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

QString KSkivBridge::processName(const QString& procDir)
{
    QString exe = QFile::symLinkTarget(procDir + QStringLiteral("/exe"));
    // A program replaced while it runs still is that program.
    const QString deleted = QStringLiteral(" (deleted)");
    // With the suffix cut, "/opt/skivdesk (deleted)" still gives "skivdesk".
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    QString name = QFileInfo(exe).fileName();
    if (!name.isEmpty())
        return name;

    // The exe link usually cannot be read for another user's process; the command line often can.
    QFile cmdline(procDir + QStringLiteral("/cmdline"));
    if (!cmdline.open(QIODevice::ReadOnly))
        return QString();
    QByteArray first = cmdline.read(4096);
    // Arguments end with NUL, but a process that rewrote its title may leave one string with
    // spaces, hence the second cut: "/usr/bin/tool -x" gives "tool".
    first.truncate(first.indexOf('\0') < 0 ? first.size() : first.indexOf('\0'));
    const int space = first.indexOf(' ');
    if (space >= 0)
        first.truncate(space);
    return QFileInfo(QFile::decodeName(first)).fileName();
}

QString KSkivBridge::skivLogin()
{
    KSkivClient* client = availableClient();
    if (!client)
        return kSkivNotExist;
    if (client->activeLoginInfoCache().logined())
        return kOk;
    const ERRORNO result = client->openWebsite(QStringLiteral("logintype:select"));
    // "ok" here does not mean that the user has logged in, as the login state is not read again;
    // skivCheckLogined() reports it.
    return result == ERRORNO_SUCCESS || result == ERRORNO_LOGIN_WINDOW_OPEN ? kOk : kError;
}

QString KSkivBridge::skivLogout()
{
    KSkivClient* client = availableClient();
    if (!client)
        return kSkivNotExist;
    return client->logout() ? kOk : kError;
}

QString KSkivBridge::skivCheckLogined()
{
    KSkivClient* client = availableClient();
    // One element here against four below: the page has to look at the first before it reads the
    // others.
    if (!client)
        return KTextArray::fill(QStringLiteral("['%1']"), {kSkivNotExist});
    const bool logined = client->activeLoginInfoCache().logined();
    const QString key = client->activeLoginInfoCache().vrdSKey();
    const QString info = client->activeLoginInfoCache().userInfo();
    // The login flag travels as text, 'true' or 'false', like the other elements.
    return KTextArray::fill(QStringLiteral("['%1','%2','%3','%4']"),
                            {kOk, logined ? QStringLiteral("true") : QStringLiteral("false"), key, info});
}

bool KSkivBridge::skivOpenVipUrl(const QString& callbackUrl, KActionBudget* budget)
{
    KSkivClient* client = availableClient();
    if (!client)
        return false;
    // An address that is no web page is refused below, and draws nothing.
    if (isExternalAddress(QUrl(callbackUrl)) && !(budget && budget->allow("skivOpenVipUrl")))
        return false;
    if (isSkivDeskRunning())
        return client->openVipAutoLoginUrl(callbackUrl) == ERRORNO_SUCCESS;
    return openUrlExternally(QUrl(callbackUrl));
}
