#include "download/kdownloadtarget.h"

#include "storage/kwrittenfiles.h"

#include "tav/kxsavefile.h"
#include "tav/tav.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The folder with its links resolved where it exists; the path as it is where not.
QString resolved(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

bool isInside(const QString& path, const QString& folder)
{
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

} // namespace

bool KDownloadTarget::isHidden(const QString& path, const QString& templateFolder)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || info.fileName().startsWith(QLatin1Char('.')))
        return true;
    const QString folder = resolved(info.absolutePath());
    return (templateFolder.isEmpty() || folder != resolved(templateFolder))
           && QFileInfo(folder).fileName().startsWith(QLatin1Char('.'));
}

bool KDownloadTarget::isInApplicationFolder(const QString& path)
{
    const QString app = tav::applicationDirPath();
    return !app.isEmpty() && isInside(resolved(QFileInfo(path).absolutePath()), resolved(app));
}

bool KDownloadTarget::mayReplace(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    return KWrittenFiles::instance()->isUnchangedOwnFile(path);
}

QString KDownloadTarget::freePath(const QString& path)
{
    if (mayReplace(path))
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // The extension is what follows the last dot; a leading dot starts no extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    const QString folder = info.path() + QLatin1Char('/');
    for (int n = 2;; ++n) {
        const QString candidate = folder + base + QStringLiteral(" (%1)").arg(n) + suffix;
        if (mayReplace(candidate))
            return candidate;
    }
}

QString KDownloadTarget::place(KxSaveFile& part, const QString& wanted)
{
    // A few rounds, in case names keep being taken while we look.
    for (int round = 0; round < 8; ++round) {
        const QString target = freePath(wanted);
        // The product's own file is replaced in one step; any other name
        // only while nothing appeared there meanwhile.
        const QFileInfo info(target);
        if (part.commitAs(info.fileName(), info.exists() || info.isSymLink()))
            return target;
        if (part.error() != KxSaveFile::Exists)
            return QString();
    }
    part.cancel();
    return QString();
}
