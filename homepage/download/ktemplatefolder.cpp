/*
 * Turns a link's category and file name into a path under the template folder, judges whether that
 * path may be written, and gives a finished download its final name. filePath builds the path,
 * refusal checks it, makeFolderFor creates its folder, and place commits the file through freePath
 * and mayReplace. An object holds only its root; the collection and naming rules are static and
 * share the list of shipped collection names, which is kept once read. Answers about the disk hold
 * only for the moment of asking, which is why place looks again when a name gets taken.
 */
#include "download/ktemplatefolder.h"

#include "config/khomepageconfig.h"
#include "config/khomepagesettings.h"
#include "download/downloadlog.h"
#include "storage/kwrittenfiles.h"

#include "tav/kxsavefile.h"
#include "tav/tav.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTranslator>

namespace {

// The store's name of the category, and the source of the folder's translations.
const char* const kCollectionCategory = QT_TRANSLATE_NOOP("", "模板合集");

// The folder with its links resolved where it exists; the path as it is where not.
QString resolved(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

bool isInside(const QString& path, const QString& folder)
{
    // The separator is added before comparing so that a sibling with the same beginning stays
    // outside: "/opt/app2/x" does not start with "/opt/app/". A root such as "/" already ends in
    // one and gets no second.
    return path == folder || path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

bool isHidden(const QString& path, const QString& templateFolder)
{
    const QFileInfo info(path);
    if (info.fileName().isEmpty() || info.fileName().startsWith(QLatin1Char('.')))
        return true;
    // Links are resolved first, so a category folder "a" that links to ".b" counts as hidden, and
    // the template folder is recognised by whichever path it is reached. An empty templateFolder
    // exempts nothing.
    const QString folder = resolved(info.absolutePath());
    return (templateFolder.isEmpty() || folder != resolved(templateFolder))
           && QFileInfo(folder).fileName().startsWith(QLatin1Char('.'));
}

bool isInApplicationFolder(const QString& path)
{
    const QString app = tav::applicationDirPath();
    // The file itself need not exist, so its folder is what gets resolved. Without a known
    // application folder nothing counts as inside.
    return !app.isEmpty() && isInside(resolved(QFileInfo(path).absolutePath()), resolved(app));
}

// The folder's name in each catalogue the plugin ships beside its config.ini,
// and the store's: read once, as the catalogues do not change while the
// suite runs.
const QStringList& shippedCollectionFolderNames()
{
    static const QStringList names = [] {
        // The store's own name comes first and needs no catalogue, so the list is never empty and
        // the pattern in isCollectionPath has at least one alternative.
        QStringList found {QString::fromUtf8(kCollectionCategory)};
        const QDir folder(QFileInfo(KHomepageConfig::instance()->configFilePath()).absolutePath());
        for (const QString& file : folder.entryList({QStringLiteral("homepage_*.qm")}, QDir::Files)) {
            QTranslator catalogue;
            if (!catalogue.load(folder.filePath(file))) {
                qCWarning(lcDownload) << "cannot read the catalogue" << folder.filePath(file);
                continue;
            }
            // A catalogue without this text yields an empty string. Letting that in would add an
            // empty alternative to the pattern, and doubled separators would then pass for a
            // collection folder.
            const QString name = catalogue.translate("", kCollectionCategory);
            if (!name.isEmpty() && !found.contains(name))
                found << name;
        }
        return found;
    }();
    return names;
}

QStringList collectionFolderNames()
{
    // Works on a copy of the kept list. The current name is asked for on each call, because the
    // translation in effect can change or come from elsewhere than the shipped catalogues.
    QStringList names = shippedCollectionFolderNames();
    const QString current = KTemplateFolder::collectionFolderName();
    if (!names.contains(current))
        names << current;
    return names;
}

} // namespace

KTemplateFolder::KTemplateFolder()
    : m_root(templateDownPath(defaultTemplateDir().path()))
{
}

KTemplateFolder::KTemplateFolder(const QString& root)
    : m_root(root)
{
}

QString KTemplateFolder::categoryFolder(const QString& linkClass)
{
    // "a/b" gives "b", and "a" stays "a". "a/" gives an empty folder, which filePath takes as the
    // template folder itself.
    const int slash = linkClass.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash < 0 ? linkClass : linkClass.mid(slash + 1);
    return folder == QString::fromUtf8(kCollectionCategory) ? collectionFolderName() : folder;
}

bool KTemplateFolder::isPlainName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'));
}

QString KTemplateFolder::filePath(const QString& linkClass, const QString& name) const
{
    const QString folder = categoryFolder(linkClass);
    // The folder is checked after translation, as it will be used on disk. Joining does not remove
    // "..", so a class "x/.." has to be stopped here. Only the folder may be empty, not the name.
    if (!isPlainName(name) || (!folder.isEmpty() && !isPlainName(folder)))
        return QString();
    QDir dir(m_root);
    return dir.absoluteFilePath(folder.isEmpty() ? name : folder + QLatin1Char('/') + name);
}

KDownloadFailure KTemplateFolder::refusal(const QString& path) const
{
    // The hidden test comes first: a hidden name inside the application folder is reported as
    // Refused, without a folder to show.
    if (isHidden(path, m_root)) {
        qCWarning(lcDownload) << "refused a hidden template target:" << path;
        return {KDownloadFailure::Refused, QString()};
    }
    if (isInApplicationFolder(path)) {
        qCWarning(lcDownload) << "refused a template target in the application folder:" << path;
        return {KDownloadFailure::FolderRefused, QFileInfo(path).absolutePath()};
    }
    return {};
}

bool KTemplateFolder::makeFolderFor(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkdir fails for a folder that already exists, hence the isDir test before it. It creates a
    // single level, so a missing template folder is not brought into being by a download.
    if (QFileInfo(folder).isDir() || QDir().mkdir(folder))
        return true;
    qCWarning(lcDownload) << "cannot create the folder" << folder;
    return false;
}

QString KTemplateFolder::collectionFolderName()
{
    return QCoreApplication::translate(nullptr, kCollectionCategory);
}

bool KTemplateFolder::isCollectionPath(const QString& path)
{
    // The names are matched literally, whatever a translation holds.
    QStringList alternatives;
    for (const QString& name : collectionFolderNames())
        alternatives << QRegularExpression::escape(name);
    // Needs a separator, one whole folder name, a separator and a last part without separators.
    // With a collection folder "C", "/t/C/a.zip" matches, while "/t/C", "/t/C/sub/a.zip" and
    // "/t/myC/a.zip" do not.
    const QRegularExpression re(QStringLiteral("[\\\\/](?:") + alternatives.join(QLatin1Char('|'))
                                + QStringLiteral(")[\\\\/][^\\\\/]+$"));
    return path.indexOf(re) >= 0;
}

QString KTemplateFolder::collectionPackagePath(const QString& path)
{
    if (!isCollectionPath(path))
        return path;
    QString package = path;
    package.replace(QRegularExpression(QStringLiteral("\\.[^\\/]+$")), QStringLiteral(".zip"));
    return package;
}

QStringList KTemplateFolder::collectionSiblings(const QString& path)
{
    QStringList siblings;
    if (!isCollectionPath(path))
        return siblings;
    const QFileInfo file(QDir::fromNativeSeparators(path));
    const QString folder = QFileInfo(file.path()).fileName();
    const QString above = QFileInfo(file.path()).path();
    // With the names "A" and "B", "/t/A/x.zip" gives "/t/B/x.zip". These are only possible places;
    // whether a file is there is left to the caller.
    for (const QString& name : collectionFolderNames()) {
        if (name != folder)
            siblings << above + QLatin1Char('/') + name + QLatin1Char('/') + file.fileName();
    }
    return siblings;
}

bool KTemplateFolder::mayReplace(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for one whose target is gone, so isSymLink() is asked
    // too: a dangling link still occupies the name.
    if (!info.exists() && !info.isSymLink())
        return true;
    return KWrittenFiles::instance()->isUnchangedOwnFile(path);
}

QString KTemplateFolder::freePath(const QString& path)
{
    if (mayReplace(path))
        return path;
    const QFileInfo info(path);
    const QString name = info.fileName();
    // The extension is what follows the last dot; a leading dot starts no extension.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    // "a.v1.pptx" splits into "a.v1" and ".pptx" and becomes "a.v1 (2).pptx". For ".x" the dot is
    // at 0, so the whole name is the base.
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString suffix = dot > 0 ? name.mid(dot) : QString();
    const QString folder = info.path() + QLatin1Char('/');
    for (int n = 2;; ++n) {
        const QString candidate = folder + base + QStringLiteral(" (%1)").arg(n) + suffix;
        if (mayReplace(candidate))
            return candidate;
    }
}

QString KTemplateFolder::place(KxSaveFile& part, const QString& wanted)
{
    // A few rounds, in case names keep being taken while we look.
    for (int round = 0; round < 8; ++round) {
        // Each round starts again from wanted, so the result is the lowest name available at that
        // moment, not a number on top of the last try.
        const QString target = freePath(wanted);
        // The product's own file is replaced in one step; any other name
        // only while nothing appeared there meanwhile.
        const QFileInfo info(target);
        // Replacing is allowed only if something is there now, which freePath has just accepted as
        // the product's own file. Only the name is passed, so the returned path is right only if
        // part lies in wanted's folder.
        if (part.commitAs(info.fileName(), info.exists() || info.isSymLink()))
            return target;
        // Exists means that the name was taken between the look and the commit, which another
        // round can solve. Other errors would only repeat.
        if (part.error() != KxSaveFile::Exists)
            return QString();
    }
    part.cancel();
    return QString();
}

QString templateFilePath(const QString& category, const QString& name)
{
    // An empty path means that the name or category was rejected. A folder that cannot be made is
    // only logged, and the path is returned all the same.
    const QString path = KTemplateFolder().filePath(category, name);
    if (!path.isEmpty())
        KTemplateFolder::makeFolderFor(path);
    return path;
}

bool isFileSetPath(const QString& path)
{
    return KTemplateFolder::isCollectionPath(path);
}
