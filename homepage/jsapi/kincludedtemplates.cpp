/*
 * Reads the list of templates that lies beside the configuration file, drops the entries that fail
 * its checks, and gives the rest to the page or opens one of them. Listing and opening both read
 * the list anew, so an id opens only while its entry still passes. The page sends nothing but an
 * id; the path to open comes from the list.
 */
#include "jsapi/kincludedtemplates.h"

#include "config/khomepageconfig.h"
#include "jsapi/jsapilog.h"
#include "shell/kdocumentopener.h"
#include "web/kactionbudget.h"

#include "tav/kxsuiteapplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

// Reading stops at 262144 bytes. A longer list is cut there, and text that is cut short does not
// parse, which leaves no templates at all.
const qint64 kMaxListBytes = 256 * 1024;

// A file named by the list, below the templates folder and nowhere else.
QString inside(const QString& folder, const QString& relative)
{
    if (relative.isEmpty() || QDir::isAbsolutePath(relative))
        return QString();
    // cleanPath resolves the dots in the text. With the folder /p/templates, a/../b.x becomes
    // /p/templates/b.x and passes, while ../b.x becomes /p/b.x and is refused. The folder must
    // come in cleaned, or the prefix would not match.
    const QString path = QDir::cleanPath(folder + QLatin1Char('/') + relative);
    // The slash belongs to the prefix; without it /p/templates2/b.x would pass for /p/templates.
    return path.startsWith(folder + QLatin1Char('/')) ? path : QString();
}

QString previewData(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    // The suffix alone decides the type, and other suffixes give no preview.
    const char* type = suffix == QLatin1String("svg") ? "image/svg+xml" : suffix == QLatin1String("png") ? "image/png" : nullptr;
    QFile file(path);
    if (!type || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return QString();
    // Asking for one byte more than allowed tells a file of exactly the limit, which passes, from
    // a larger one, without reading all of the larger one.
    const QByteArray bytes = file.read(KIncludedTemplates::MaxPreviewBytes + 1);
    if (bytes.size() > KIncludedTemplates::MaxPreviewBytes) {
        qCWarning(lcJsApi) << "the preview is too large to show:" << path;
        return QString();
    }
    return QStringLiteral("data:%1;base64,").arg(QLatin1String(type)) + QString::fromLatin1(bytes.toBase64());
}

} // namespace

QString KIncludedTemplates::folder()
{
    return QFileInfo(KHomepageConfig::instance()->configFilePath()).absolutePath() + QStringLiteral("/templates");
}

QList<KIncludedTemplates::Template> KIncludedTemplates::all()
{
    QList<Template> list;
    const QString dir = QDir::cleanPath(folder());
    QFile file(dir + QStringLiteral("/included.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qCInfo(lcJsApi) << "no included templates:" << file.fileName() << file.errorString();
        return list;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.read(kMaxListBytes), &error);
    if (!document.isObject()) {
        qCWarning(lcJsApi) << "the list of included templates cannot be read:" << error.errorString();
        return list;
    }
    static const QRegularExpression plainId(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    // A missing "templates" member, or one that is no array, reads as an empty array and gives an
    // empty list.
    for (const QJsonValue& value : document.object().value(QStringLiteral("templates")).toArray()) {
        const QJsonObject o = value.toObject();
        Template t;
        t.id = o.value(QStringLiteral("id")).toString();
        t.app = o.value(QStringLiteral("app")).toString();
        t.path = inside(dir, o.value(QStringLiteral("file")).toString());
        // A preview path outside the folder only becomes empty, and the template stays. A bad
        // "file" drops the whole entry below.
        t.preview = inside(dir, o.value(QStringLiteral("preview")).toString());
        t.category = o.value(QStringLiteral("category")).toString();
        t.wdid = o.value(QStringLiteral("wdid")).toString();
        t.titles = o.value(QStringLiteral("titles")).toObject().toVariantMap();
        // Null for an unknown application. The condition below tests it before the suffix check
        // uses it, so the order matters.
        const KxSuiteApplication* app = KxSuiteApplications::byName(t.app);
        if (!plainId.match(t.id).hasMatch() || !app || t.path.isEmpty()
            || !app->isTemplateSuffix(QFileInfo(t.path).suffix())) {
            qCWarning(lcJsApi) << "left out an included template the list gets wrong:" << o;
            continue;
        }
        if (!QFileInfo(t.path).isFile()) {
            qCWarning(lcJsApi) << "an included template is missing:" << t.path;
            continue;
        }
        list << t;
        // Only accepted entries count towards the limit; those left out take no place.
        if (list.size() == MaxTemplates)
            break;
    }
    return list;
}

QString KIncludedTemplates::json()
{
    QJsonArray array;
    for (const Template& t : all()) {
        // The page gets the bare file name, not the path. An empty previewData stands both for no
        // preview and for one that could not be used.
        array.append(QJsonObject {
            {QStringLiteral("id"), t.id},
            {QStringLiteral("app"), t.app},
            {QStringLiteral("file"), QFileInfo(t.path).fileName()},
            {QStringLiteral("category"), t.category},
            {QStringLiteral("wdid"), t.wdid},
            {QStringLiteral("titles"), QJsonObject::fromVariantMap(t.titles)},
            {QStringLiteral("previewData"), t.preview.isEmpty() ? QString() : previewData(t.preview)},
        });
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool KIncludedTemplates::open(const QVariant& id, KActionBudget* budget)
{
    if (id.type() != QVariant::String)
        return false;
    for (const Template& t : all()) {
        // The first match wins, so of two entries with the same id only the earlier can be opened.
        if (t.id != id.toString())
            continue;
        // Asked only once the id is found, so an unknown id draws nothing.
        if (!budget || !budget->allow("OpenIncludedTemplate"))
            return false;
        // A template opens as a new untitled document, as a downloaded one does.
        openDocument(t.path);
        return true;
    }
    qCInfo(lcJsApi) << "no included template" << id.toString();
    return false;
}
