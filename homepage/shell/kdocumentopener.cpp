#include "shell/kdocumentopener.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxrostrings.h"
#include "tav/kxsuiteapplications.h"
#include "tav/tav.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(lcShell, "homepage.shell", QtWarningMsg)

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
    executable = own && target && target != own ? target->executable() : tav::applicationDirPath() + QDir::separator();
    return QFileInfo(executable).isFile();
}

void openDocument(const QString& filePath)
{
    QString executable;
    if (otherApplicationFor(filePath, executable)) {
        // The path is one argument: spaces and quotes reach the program intact.
        if (!QProcess::startDetached(QDir::toNativeSeparators(executable), {filePath}))
            qCWarning(lcShell) << "cannot start" << executable << "for" << filePath;
        return;
    }
    if (KxMainWindow* window = currentMainWindow()) {
        const KxROStrings files(QStringList {filePath});
        window->notifyNewFiles(&files);
    }
}

void newBlankDocument()
{
    if (KxMainWindow* window = currentMainWindow())
        window->notifyNewFiles(nullptr);
}

bool isExternalAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

bool openUrlExternally(const QUrl& url)
{
    // A page may be anyone's: other schemes reach file shares, terminals or local programs.
    if (!url.isValid() || !isExternalAddress(url)) {
        qCWarning(lcShell) << "refused to hand the address to the system:" << url.toString(QUrl::RemovePassword);
        return false;
    }
    return QDesktopServices::openUrl(url);
}
