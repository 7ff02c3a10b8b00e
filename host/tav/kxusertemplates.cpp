// GIO first: its headers name struct members "signals", which Qt defines away.
#include <gio/gio.h>

#include "tav/kxusertemplates.h"

#include "tav/kxfilestamp.h"
#include "tav/kxsubwindow.h"
#include "tav/kxsuiteapplications.h"

#include "tavlog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QVector>

#include <algorithm>

namespace {

// Longest file name most file systems take, in bytes.
const int kMaxNameBytes = 255;

// Compares text only, so both paths must already be cleaned the same way. The slash added to
// folder keeps /home/ann from covering /home/anna; the root is tested apart because "/" plus a
// slash would match nothing.
bool isSameOrBelow(const QString& path, const QString& folder)
{
    return path == folder || folder == QLatin1String("/") || path.startsWith(folder + QLatin1Char('/'));
}

// The home folder, or a folder that holds it: listing it would take the
// user's own files for templates.
bool holdsHome(const QString& folder)
{
    // Qt and GLib are both asked, as the two can name different homes; a folder that holds either
    // one is refused.
    QStringList homes {QDir::cleanPath(QDir::homePath())};
    if (const gchar* home = g_get_home_dir())
        homes << QDir::cleanPath(QFile::decodeName(home));
    // The canonical forms catch a folder that reaches the home through a link. They are empty for
    // a path that does not exist, and then only the comparison of the written paths counts.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    for (const QString& home : qAsConst(homes)) {
        if (isSameOrBelow(home, folder))
            return true;
        const QString canonicalHome = QFileInfo(home).canonicalFilePath();
        if (!canonical.isEmpty() && !canonicalHome.isEmpty() && isSameOrBelow(canonicalHome, canonical))
            return true;
    }
    return false;
}

const KxSuiteApplication* applicationOfName(const QString& fileName)
{
    // The dot must stand after at least one character: "a.b.xyz" is looked up as "xyz", while
    // ".xyz" and a name without a dot belong to no application.
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? KxSuiteApplications::bySuffix(fileName.mid(dot + 1)) : nullptr;
}

// A file found, before it is known to be among those listed.
struct Candidate
{
    QString path;
    const KxSuiteApplication* app;
    qint64 modifiedMs;
};

// Lists one folder's files of the suite's types into found, and its real
// subfolders into folders when given; counts what it looks at in scanned.
void scan(const QString& dir, const QString& canonicalRoot, QVector<Candidate>* found, QStringList* folders,
          int* scanned)
{
    // The iterator does not descend by itself; the caller walks the subfolders. The System flag
    // brings in broken links and special files too, so they count towards MaxScanned like any
    // other name.
    QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    while (it.hasNext() && *scanned < KxUserTemplates::MaxScanned) {
        it.next();
        ++*scanned;
        const QString fileName = it.fileName();
        if (fileName.startsWith(QLatin1Char('.')))
            continue;
        const QFileInfo info = it.fileInfo();
        // Tested before isDir(), which follows links: a link to a folder is therefore never added
        // to folders, and links cannot lead the walk round in a circle.
        if (info.isSymLink()) {
            // Only a link to a file of the folder: the user's own files elsewhere are not templates.
            const QString target = info.canonicalFilePath();
            // A broken link has an empty target. The others are compared with the root's canonical
            // path, since the target is canonical too; a root that is itself a link would
            // otherwise match none of them.
            if (target.isEmpty() || !target.startsWith(canonicalRoot + QLatin1Char('/')))
                continue;
        } else if (info.isDir()) {
            // In a subfolder folders is null, so the walk ends one level below the root, the same
            // depth isInFolder accepts.
            if (folders && folders->size() < KxUserTemplates::MaxSubfolders)
                folders->append(info.filePath());
            continue;
        }
        const KxSuiteApplication* app = applicationOfName(fileName);
        if (!app)
            continue;
        const KxFileStamp stamp = KxFileStamp::of(info.filePath());
        if (stamp.isRegularFile())
            found->append({info.filePath(), app, stamp.modifiedMs()});
    }
}

} // namespace

// Empty when no folder is set, when the path is relative or when it would take in the home; the
// other methods treat that as having no templates. GLib owns the string it returns, so it is not
// freed here.
QString KxUserTemplates::folder()
{
    const gchar* dir = g_get_user_special_dir(G_USER_DIRECTORY_TEMPLATES);
    if (!dir || !*dir)
        return QString();
    const QString path = QDir::cleanPath(QFile::decodeName(dir));
    if (!QDir::isAbsolutePath(path) || holdsHome(path))
        return QString();
    return path;
}

QString KxUserTemplates::makeFolder(QString* error)
{
    const QString dir = folder();
    if (dir.isEmpty()) {
        if (error)
            *error = tr("Your desktop names no Templates folder. Set one as XDG_TEMPLATES_DIR in %1 "
                        "(for instance \"$HOME/Templates\") and try again.")
                         .arg(QDir::toNativeSeparators(QFile::decodeName(g_get_user_config_dir())
                                                       + QStringLiteral("/user-dirs.dirs")));
        return QString();
    }
    // mkpath also makes missing parent folders. It fails when a plain file holds the name, and the
    // caller then gets an empty path.
    if (!QFileInfo(dir).isDir() && !QDir().mkpath(dir)) {
        if (error)
            *error = tr("The Templates folder %1 cannot be made.").arg(QDir::toNativeSeparators(dir));
        return QString();
    }
    return dir;
}

bool KxUserTemplates::isInFolder(const QString& path)
{
    const QString dir = folder();
    if (dir.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // Cleaning resolves ".." in the text before the prefix test, so folder/../x falls outside. The
    // disk is not consulted here.
    const QString clean = QDir::cleanPath(path);
    if (!clean.startsWith(dir + QLatin1Char('/')))
        return false;
    // At most a subfolder and a file name: "letters/a.xyz" gives two parts and passes,
    // "letters/old/a.xyz" gives three and does not.
    const QStringList below = clean.mid(dir.size() + 1).split(QLatin1Char('/'));
    return below.size() <= 2;
}

QList<KxUserTemplate> KxUserTemplates::list(int count)
{
    QList<KxUserTemplate> listed;
    const QString dir = folder();
    // Empty also when the folder does not exist, so a missing folder simply lists nothing.
    const QString canonicalRoot = dir.isEmpty() ? QString() : QFileInfo(dir).canonicalFilePath();
    if (canonicalRoot.isEmpty() || count <= 0)
        return listed;
    QVector<Candidate> found;
    int scanned = 0;
    QStringList folders;
    // The root goes first, and scanned runs on through the subfolders: MaxScanned limits the whole
    // listing, with the root's own names served before any subfolder's.
    scan(dir, canonicalRoot, &found, &folders, &scanned);
    for (const QString& sub : qAsConst(folders))
        scan(sub, canonicalRoot, &found, nullptr, &scanned);
    if (scanned >= MaxScanned)
        qCInfo(lcTavShell) << "user templates: looked at the first" << scanned << "names of" << dir;
    const auto newer = [](const Candidate& a, const Candidate& b) {
        // Equal times fall back to the path, so files saved in the same millisecond keep one order
        // from call to call.
        return a.modifiedMs != b.modifiedMs ? a.modifiedMs > b.modifiedMs : a.path < b.path;
    };
    // With count 10 and 3 files found, n is 3. Only the first n places are sorted; the rest stay
    // in no particular order and are not read.
    const int n = qMin(count, qMin(int(MaxListed), found.size()));
    std::partial_sort(found.begin(), found.begin() + n, found.end(), newer);
    for (int i = 0; i < n; ++i) {
        const Candidate& c = found.at(i);
        listed.append({c.path, QFileInfo(c.path).completeBaseName(), c.app->name,
                       QDateTime::fromMSecsSinceEpoch(c.modifiedMs, Qt::UTC)});
    }
    return listed;
}

std::optional<KxUserTemplate> KxUserTemplates::find(const QString& path)
{
    // The cheap test of the text spares a walk through the folder for paths that cannot match.
    if (!QDir::isAbsolutePath(path) || !isInFolder(path))
        return std::nullopt;
    const QString clean = QDir::cleanPath(path);
    for (const KxUserTemplate& t : list(MaxListed)) {
        // A plain comparison is enough, because list() builds its paths from the cleaned folder. A
        // file beyond the newest MaxListed is not found.
        if (t.path == clean)
            return t;
    }
    return std::nullopt;
}

bool KxUserTemplates::moveToTrash(const QString& path, QString* error)
{
    // Looked up afresh, so only a file that is listed at this moment can be moved; the listed path
    // is used from here on, not the caller's text.
    const std::optional<KxUserTemplate> listed = find(path);
    if (!listed) {
        if (error)
            *error = tr("%1 is not one of your templates.").arg(QDir::toNativeSeparators(path));
        return false;
    }
    GFile* file = g_file_new_for_path(QFile::encodeName(listed->path).constData());
    GError* failure = nullptr;
    const bool moved = g_file_trash(file, nullptr, &failure);
    if (!moved && error)
        *error = tr("%1 cannot be moved to the trash: %2")
                     .arg(QDir::toNativeSeparators(listed->path),
                          failure ? QString::fromUtf8(failure->message) : tr("no reason given"));
    // Comes after the message has been copied into error. Harmless on success, when failure is
    // still null.
    g_clear_error(&failure);
    g_object_unref(file);
    return moved;
}

QString KxUserTemplates::templateSuffixFor(const KxSubWindow& document)
{
    // A document that has a file goes by that file's type; one without goes by the template it was
    // made from.
    const QString own = !document.filePath().isEmpty() ? document.filePath() : document.templatePath();
    const QString suffix = QFileInfo(own).suffix().toLower();
    if (const KxSuiteApplication* app = KxSuiteApplications::bySuffix(suffix)) {
        if (app->isTemplateSuffix(suffix))
            return suffix;
        // The two suffix lists run in parallel: the document suffix at index 1 takes the template
        // suffix at index 1. Without a partner the fallback below applies.
        const int i = app->documentSuffixes.indexOf(suffix);
        if (i >= 0 && i < app->templateSuffixes.size())
            return app->templateSuffixes.at(i);
    }
    const KxSuiteApplication* current = KxSuiteApplications::current();
    // Needs at least one application in the list and a template suffix for it, as constFirst()
    // must not be called on an empty list.
    return (current ? current : &KxSuiteApplications::all().constFirst())->templateSuffixes.constFirst();
}

QString KxUserTemplates::fileNameFor(const QString& name, const QString& suffix, QString* error)
{
    const QString trimmed = name.trimmed();
    const auto refuse = [error](const QString& why) {
        if (error)
            *error = why;
        return QString();
    };
    if (trimmed.isEmpty())
        return refuse(tr("Give the template a name."));
    // A slash would put the file into another folder, and scan() skips names that begin with a
    // dot, so such a template would never be listed.
    if (trimmed.contains(QLatin1Char('/')) || trimmed.startsWith(QLatin1Char('.')))
        return refuse(tr("A template's name cannot contain \"/\" or begin with a dot."));
    for (const QChar c : trimmed) {
        if (c.category() == QChar::Other_Control)
            return refuse(tr("A template's name cannot contain control characters."));
    }
    const QString dotted = QLatin1Char('.') + suffix;
    // With the suffix xyz, "Letter" becomes "Letter.xyz", while "Letter.XYZ" stays as typed.
    const QString fileName = trimmed.endsWith(dotted, Qt::CaseInsensitive) ? trimmed : trimmed + dotted;
    // Measured in encoded bytes with the suffix included: 100 Chinese characters take 300 bytes in
    // UTF-8 and are refused.
    if (QFile::encodeName(fileName).size() > kMaxNameBytes)
        return refuse(tr("The template's name is too long."));
    return fileName;
}
