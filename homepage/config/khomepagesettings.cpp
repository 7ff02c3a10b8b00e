/*
 * Reads and stores the homepage options in one settings group and works out where the plugin keeps
 * its files. The option functions each open the settings, enter the group and leave it again, so
 * they hold no state between calls. The default template folder is the exception, worked out once
 * and kept.
 */
#include "config/khomepagesettings.h"

#include "config/configlog.h"

#include "tav/kxcommonsettings.h"
#include "tav/tav.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QString>
#include <QVariant>

namespace {

const QString kOptionsGroup = QStringLiteral("vrdhomeoptions");
const QString kStartWithBlank = QStringLiteral("StartWithBlank");
const QString kStartWithHome = QStringLiteral("StartWithHome");
const QString kTemplateDownPath = QStringLiteral("TemplateDownPath");

// The maker's and product's folder below the user's data folder.
QString productDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
           + QLatin1String("/brenmoor/dedoru6");
}

} // namespace

bool startWithBlank()
{
    KxCommonSettings settings;
    settings.beginGroup(kOptionsGroup);
    const bool blank = settings.value(kStartWithBlank).toBool();
    settings.endGroup();
    return blank;
}

void setStartWithBlank(bool blank)
{
    KxCommonSettings settings;
    settings.beginGroup(kOptionsGroup);
    // Both keys are written together so that they cannot contradict each other. The texts "0" and
    // "1" read back through toBool() as false and true.
    settings.setValue(kStartWithHome, QVariant(blank ? "0" : "1"));
    settings.setValue(kStartWithBlank, QVariant(blank ? "1" : "0"));
    settings.endGroup();
}

const QDir& defaultTemplateDir()
{
    // The function runs on the first call only, so a folder deleted later is not made again in
    // this process.
    static const QDir dir = [] {
        const QString start = productDataDir();
        // On a fresh profile nothing below the data folder exists yet.
        if (!QDir().mkpath(start))
            qCWarning(lcHomepageConfig) << "cannot create" << start;
        QDir d(start);
        for (const char* name : {"templates", "download"}) {
            // The result is not looked at, since mkdir also fails when the folder is already
            // there; cd is what takes the step down.
            d.mkdir(QLatin1String(name));
            d.cd(QLatin1String(name));
        }
        return d;
    }();
    return dir;
}

QString templateDownPath(const QString& defaultPath)
{
    KxCommonSettings settings;
    settings.beginGroup(kOptionsGroup);
    // A missing key yields defaultPath here, while a stored but unusable path is caught by the
    // test below.
    const QString path = settings.value(kTemplateDownPath, defaultPath).toString();
    settings.endGroup();
    // An empty or relative value would name the process's working folder.
    if (path.isEmpty() || QDir::isRelativePath(path) || !QDir(path).exists())
        return defaultPath;
    return path;
}

void setTemplateDownPath(const QString& path)
{
    KxCommonSettings settings;
    settings.beginGroup(kOptionsGroup);
    settings.setValue(kTemplateDownPath, path);
    settings.endGroup();
}

QString homepageCookiePath()
{
    return tav::GetUserDirInfo(1) + QStringLiteral("/homepage/cookie.dat");
}

QString homepageDbPath()
{
    const QString folder = productDataDir() + QLatin1String("/homepage");
    // mkpath also succeeds for a folder that exists, so the warning means it could not be made.
    if (!QDir().mkpath(folder))
        qCWarning(lcHomepageConfig) << "cannot create" << folder;
    return QDir::toNativeSeparators(folder + QLatin1String("/homepage.db"));
}
