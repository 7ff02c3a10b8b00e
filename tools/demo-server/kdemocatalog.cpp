/*
 * Turns the compiled-in catalog.json and its sample files into lists that stay fixed after
 * construction. The constructor registers the resources and runs load(), which reads the JSON
 * through items() and texts() and appends a template once its bytes are at hand. A collection's
 * package is zipped in memory on the way. When load() gives up, the constructor empties the lists,
 * so no half-read catalogue is served.
 */
#include "kdemocatalog.h"

#include "kteststore.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Resources of a static library are registered by hand, outside any namespace.
static void initDemoResources()
{
    Q_INIT_RESOURCE(demo);
}

namespace {

// Sets error only when the file cannot be opened. An empty file also returns empty bytes but
// leaves error as it was, so load() words that case itself for a template's own file.
QByteArray readResource(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(path);
        return QByteArray();
    }
    return file.readAll();
}

// A missing value or one of another type reads as an empty object, and so gives an empty map
// rather than an error.
KDemoCatalog::Texts texts(const QJsonValue& value)
{
    KDemoCatalog::Texts result;
    const QJsonObject object = value.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it)
        result.insert(it.key(), it.value().toString());
    return result;
}

QList<KDemoCatalog::Item> items(const QJsonValue& value)
{
    QList<KDemoCatalog::Item> result;
    for (const QJsonValue& v : value.toArray()) {
        const QJsonObject o = v.toObject();
        result.append({o.value(QStringLiteral("id")).toString(), texts(o.value(QStringLiteral("names")))});
    }
    return result;
}

} // namespace

QString KDemoCatalog::Template::format() const
{
    // Takes the part after the last dot: "Plan.VRT" gives "vrt". Lower case matters because
    // KDemoPreview::family() compares exactly.
    return QFileInfo(fileName).suffix().toLower();
}

KDemoCatalog::KDemoCatalog()
{
    initDemoResources();
    if (!load()) {
        m_apps.clear();
        m_categories.clear();
        m_templates.clear();
    }
}

// The pointer leads into m_templates, so it lasts no longer than the catalogue. load() also uses
// this search while the list is still growing.
const KDemoCatalog::Template* KDemoCatalog::find(const QByteArray& wdid) const
{
    for (const Template& t : m_templates) {
        if (t.wdid == wdid)
            return &t;
    }
    return nullptr;
}

bool KDemoCatalog::load()
{
    const QByteArray json = readResource(QStringLiteral(":/demo/www/catalog.json"), &m_error);
    if (json.isEmpty())
        return false;
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &parseError);
    if (!doc.isObject()) {
        m_error = QStringLiteral("catalog.json: %1").arg(parseError.errorString());
        return false;
    }
    const QJsonObject root = doc.object();
    m_apps = items(root.value(QStringLiteral("apps")));
    m_categories = items(root.value(QStringLiteral("categories")));

    const QString folder = QStringLiteral(":/demo/www/templates/");
    for (const QJsonValue& v : root.value(QStringLiteral("templates")).toArray()) {
        const QJsonObject o = v.toObject();
        Template t;
        t.wdid = o.value(QStringLiteral("wdid")).toString().toLatin1();
        t.app = o.value(QStringLiteral("app")).toString();
        t.category = o.value(QStringLiteral("category")).toString();
        t.fileName = o.value(QStringLiteral("file")).toString();
        t.titles = texts(o.value(QStringLiteral("titles")));
        t.zipCopy = o.value(QStringLiteral("zip")).toBool(true);
        t.slow = o.value(QStringLiteral("slow")).toBool(false);
        for (const QJsonValue& entry : o.value(QStringLiteral("package")).toArray())
            t.package.append(entry.toString());

        // t is not in the list yet, so find() sees only the templates before it. Links and
        // previews are addressed by wdid, so two equal ones would claim the same paths.
        if (t.wdid.isEmpty() || t.fileName.isEmpty() || find(t.wdid)) {
            m_error = QStringLiteral("catalog.json: a template without a unique wdid or file");
            return false;
        }
        if (t.isCollection()) {
            QList<QPair<QString, QByteArray>> entries;
            for (const QString& name : t.package) {
                const QByteArray bytes = readResource(folder + name, &m_error);
                if (bytes.isEmpty())
                    return false;
                entries.append({name, bytes});
            }
            t.content = KTestStore::zip(entries);
            // The package is the file itself: its zipped copy is the same package.
            t.zipCopy = false;
        } else {
            t.content = readResource(folder + t.fileName, &m_error);
        }
        if (t.content.isEmpty()) {
            // An open failure has already left its message here; only an empty file still needs
            // one.
            if (m_error.isEmpty())
                m_error = QStringLiteral("%1 is empty").arg(t.fileName);
            return false;
        }
        m_templates.append(t);
    }
    return true;
}
