#include "jsapi/kusertemplateops.h"

#include "jsapi/jsapilog.h"
#include "jsapi/kanswerbudget.h"
#include "shell/kdocumentopener.h"
#include "web/kactionbudget.h"

#include "tav/kxusertemplates.h"

#include <QDir>
#include <QJsonObject>

#include <optional>

namespace {

// The listed template that the page's value names.
std::optional<KxUserTemplate> listed(const QVariant& path)
{
    if (path.type() != QVariant::String || !QDir::isAbsolutePath(path.toString()))
        return std::nullopt;
    return KxUserTemplates::find(path.toString());
}

} // namespace

QString KUserTemplateOps::templatesJson(const QVariant& count)
{
    const int wanted = KAnswerBudget::entries(count);
    if (wanted == 0)
        return QStringLiteral("[]");
    QList<QJsonObject> entries;
    QStringList pictured;
    for (const KxUserTemplate& t : KxUserTemplates::list(wanted)) {
        entries << QJsonObject {
            {QStringLiteral("path"), t.path},
            {QStringLiteral("name"), t.name},
            {QStringLiteral("app"), t.app},
            {QStringLiteral("modified"), t.modified.isValid() ? double(t.modified.toMSecsSinceEpoch()) : 0.0},
        };
        pictured << t.path;
    }
    return KAnswerBudget::withThumbnails(entries, pictured, false, "user templates");
}

QString KUserTemplateOps::folder()
{
    return KxUserTemplates::folder();
}

bool KUserTemplateOps::newFrom(const QVariant& path, KActionBudget* budget)
{
    const std::optional<KxUserTemplate> t = listed(path);
    if (!t) {
        qCInfo(lcJsApi) << "not one of the user's templates:" << path.toString();
        return false;
    }
    if (!budget || !budget->allow("NewFromUserTemplate"))
        return false;
    // A file of the Templates folder opens as a new untitled document.
    openDocument(t->path);
    return true;
}

bool KUserTemplateOps::remove(const QVariant& path, KActionBudget* budget)
{
    const std::optional<KxUserTemplate> t = listed(path);
    if (!t) {
        qCInfo(lcJsApi) << "not one of the user's templates:" << path.toString();
        return false;
    }
    if (!budget || !budget->allow("RemoveUserTemplate"))
        return false;
    QString error;
    if (!KxUserTemplates::moveToTrash(t->path, &error)) {
        qCWarning(lcJsApi).noquote() << error;
        budget->giveBack();
        return false;
    }
    return true;
}
