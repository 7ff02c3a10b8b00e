/*
 * Sends a document to the application it belongs to: another one of the suite through the
 * launcher, or else the current main window by notification. It also requests blank documents and
 * passes web and mail addresses to the system once their scheme is accepted.
 */
#include "shell/kdocumentopener.h"

#include "shell/shelllog.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxrostrings.h"
#include "tav/kxsuiteapplications.h"
#include "tav/kxsuitelauncher.h"
#include "tav/tav.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {

KxMainWindow* currentMainWindow()
{
    KxApplication* app = KxApplication::instance();
    return app ? app->currentMainWindow() : nullptr;
}

} // namespace

bool otherApplicationFor(const QString& filePath, QString& executable)
{
    const KxSuiteApplication* own = KxSuiteApplications::current();
    const KxSuiteApplication* target = KxSuiteApplications::forFile(filePath);
    // When no other application fits, this becomes the program folder with a trailing separator;
    // that is no file, so the result is false although executable has been set.
    executable = own && target && target != own ? target->executable() : tav::applicationDirPath() + QDir::separator();
    return QFileInfo(executable).isFile();
}

void openDocument(const QString& filePath)
{
    if (const KxSuiteApplication* other = KxSuiteLauncher::otherApplicationFor(filePath)) {
        // Its running process takes the file, or one is started for it.
        QString error;
        if (!KxSuiteLauncher::open(*other, {filePath}, &error))
            qCWarning(lcShell).noquote() << "cannot open" << filePath << "in" << other->name << ":" << error;
        // Returns after a failed launch too: the error is logged and the file is not tried in this
        // application's window.
        return;
    }
    if (KxMainWindow* window = currentMainWindow()) {
        const KxROStrings files(QStringList {filePath});
        window->notifyNewFiles(&files);
    }
}

void newBlankDocument()
{
    // A null list stands for a new blank document; without a main window nothing happens.
    if (KxMainWindow* window = currentMainWindow())
        window->notifyNewFiles(nullptr);
}

bool isExternalAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    // A mailto address has its recipient in the path and no host, so the host test below would
    // reject it.
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openUrlExternally(const QUrl& url)
{
    // A page may be anyone's: other schemes reach file shares, terminals or local programs.
    if (!url.isValid() || !isExternalAddress(url)) {
        // Keeps a password contained in the address out of the log.
        qCWarning(lcShell) << "refused to hand the address to the system:" << url.toString(QUrl::RemovePassword);
        return false;
    }
    return QDesktopServices::openUrl(url);
}
