/*
 * Empties the application's cache folder of files while leaving its directories in place. A purge
 * first compares the folder with a list of base folders, both sides brought to the same resolved
 * form, and only then walks down through it recursively.
 */
#include "plugin/klocaldatapurge.h"

#include "plugin/pluginlog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString cleanAbsolute(const QString& path)
{
    if (path.isEmpty())
        return QString();
    const QFileInfo info(path);
    // Resolving links makes a link to the home folder compare equal to the home folder. A path
    // that does not exist has no canonical form and falls back to its absolute one.
    const QString canonical = info.canonicalFilePath();
    return QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

QStringList refusedFolders()
{
    QStringList folders = {QStringLiteral("/"), QDir::homePath()};
    // An unset variable gives an empty string, which the cleaning below drops.
    for (const char* var : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR",
                            "XDG_STATE_HOME"})
        folders << qEnvironmentVariable(var);
    for (auto loc : {QStandardPaths::GenericCacheLocation, QStandardPaths::GenericDataLocation,
                     QStandardPaths::GenericConfigLocation, QStandardPaths::RuntimeLocation,
                     QStandardPaths::HomeLocation, QStandardPaths::TempLocation})
        folders << QStandardPaths::writableLocation(loc);
    QStringList cleaned;
    for (const QString& f : folders) {
        const QString c = cleanAbsolute(f);
        if (!c.isEmpty())
            cleaned << c;
    }
    return cleaned;
}

void removeBelow(const QString& folder)
{
    const QDir dir(folder);
    // Hidden and System bring in dot files and broken links, which a plain listing would leave
    // behind.
    const QFileInfoList entries = dir.entryInfoList(
        QDir::Dirs | QDir::Files | QDir::Drives | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDir::Unsorted);
    for (const QFileInfo& entry : entries) {
        // The link test has to come before isDir(), which follows links: a link to a folder would
        // otherwise be walked and the files behind it deleted.
        const QString path = folder + QLatin1Char('/') + entry.fileName();
        // A link goes as a link, never followed into another folder.
        if (entry.isSymLink() || entry.isFile())
            QFile::remove(path);
        else if (entry.isDir())
            removeBelow(path);
    }
}

} // namespace

QString localDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

bool isPurgeAllowed(const QString& folder)
{
    const QString target = cleanAbsolute(folder);
    if (target.isEmpty())
        return false;
    // Only an exact match is refused: with the home folder /home/u, that path is turned down but
    // /home/u/.cache/app is allowed.
    return !refusedFolders().contains(target);
}

void removeFolderFiles(const QString& folder)
{
    if (!isPurgeAllowed(folder)) {
        qCWarning(lcPlugin) << "refusing to purge" << folder;
        return;
    }
    const QFileInfo info(folder);
    // The folder itself must be a real folder, not a link to one elsewhere.
    if (!info.isDir() || info.isSymLink())
        return;
    // Cleaning removes a trailing slash, so the paths joined below have single separators.
    removeBelow(QDir::cleanPath(info.absoluteFilePath()));
}

void purgeLocalDataFolder()
{
    removeFolderFiles(localDataFolder());
}
