#include "jsapi/krecentdocumentops.h"

#include "jsapi/jsapilog.h"
#include "jsapi/kanswerbudget.h"
#include "shell/kdocumentopener.h"
#include "storage/krecentpins.h"

#include "tav/kxsuiteapplications.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QSet>

std::optional<KxRecentDocument> KRecentDocumentOps::listed(const QVariant& path) const
{
    if (path.type() != QVariant::String)
        return std::nullopt;
    const QString text = path.toString();
    if (!QDir::isAbsolutePath(text))
        return std::nullopt;
    // By name only: the list's own path is what gets opened, never one
    // that the file system resolves from the page's text. The list the page
    // was given is the one its path comes from.
    QString error;
    const std::optional<KxRecentDocument> doc = m_list.find(
        QDir::cleanPath(text), KxRecentDocuments::suiteFamilies(), KxRecentDocuments::Reading::Background, &error);
    if (!error.isEmpty())
        qCWarning(lcJsApi).noquote() << error;
    return doc;
}

QString KRecentDocumentOps::documentsJson(const QVariant& count) const
{
    const int wanted = KAnswerBudget::entries(count);
    if (wanted == 0)
        return QStringLiteral("[]");
    const QSet<QString> pins = KRecentPins::instance()->pinned().value_or(QSet<QString>());
    QString error;
    const QList<KxRecentDocument> docs = m_list.newest(wanted, pins, KxRecentDocuments::suiteFamilies(),
                                                       KxRecentDocuments::Reading::Background, &error);
    if (!error.isEmpty())
        qCWarning(lcJsApi).noquote() << error;

    QList<QJsonObject> entries;
    QStringList pictured;
    for (const KxRecentDocument& doc : docs) {
        entries << QJsonObject {
            {QStringLiteral("name"), doc.name},
            {QStringLiteral("path"), doc.path},
            {QStringLiteral("app"), applicationFor(doc.path)},
            {QStringLiteral("modified"), doc.modified.isValid() ? double(doc.modified.toMSecsSinceEpoch()) : 0.0},
            {QStringLiteral("exists"), doc.exists},
            {QStringLiteral("pinned"), pins.contains(doc.path)},
        };
        pictured << (doc.exists ? doc.path : QString());
    }
    return KAnswerBudget::withThumbnails(entries, pictured, true, "recent documents");
}

bool KRecentDocumentOps::open(const QVariant& path) const
{
    const std::optional<KxRecentDocument> doc = listed(path);
    if (!doc)
        return false;
    // An entry can outlive its file, so the file is looked for at the moment of opening.
    if (!QFileInfo(doc->path).isFile()) {
        qCInfo(lcJsApi) << "the recent document is gone:" << doc->path;
        return false;
    }
    openDocument(doc->path);
    return true;
}

bool KRecentDocumentOps::remove(const QVariant& path) const
{
    const std::optional<KxRecentDocument> doc = listed(path);
    if (!doc)
        return false;
    QString error;
    // The list is written on the recorder's worker; until then readings leave the entry out.
    if (!m_list.removeInBackground(doc->path, &error)) {
        qCWarning(lcJsApi).noquote() << error;
        return false;
    }
    // The entry is gone whatever happens to its pin.
    if (!KRecentPins::instance()->unpin(doc->path))
        qCWarning(lcJsApi) << "cannot unpin the removed document" << doc->path;
    return true;
}

bool KRecentDocumentOps::pin(const QVariant& path, const QVariant& pinned) const
{
    bool isNumber = false;
    // The type is settled before the list is read. Text such as "yes" is refused here, not
    // converted.
    switch (pinned.userType()) {
    case QMetaType::Bool:
        break;
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        isNumber = true;
        break;
    default:
        return false;
    }
    const std::optional<KxRecentDocument> doc = listed(path);
    if (!doc)
        return false;
    // Compared as a double, so that 0.4 pins too; a conversion to int would round it to 0 and
    // unpin.
    const bool on = isNumber ? pinned.toDouble() != 0.0 : pinned.toBool();
    return on ? KRecentPins::instance()->pin(doc->path) : KRecentPins::instance()->unpin(doc->path);
}

QString KRecentDocumentOps::applicationFor(const QString& path)
{
    const KxSuiteApplication* app = KxSuiteApplications::forFile(path);
    return app ? app->name : QString();
}
