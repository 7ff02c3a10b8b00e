#include "jsapi/krecentdocumentops.h"

#include "jsapi/jsapilog.h"
#include "jsapi/kanswerbudget.h"
#include "shell/kdocumentopener.h"
#include "storage/krecentpins.h"

#include "tav/kxsuiteapplications.h"
#include "tav/kxthumbnail.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

namespace {
// A larger file is no thumbnail of the desktop's kind (256 pixels at most);
// it would only swell every answer.
const qint64 kMaxThumbnailBytes = 512 * 1024;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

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

    // Every entry first without its picture, then the pictures while the
    // answer stays within its bound: a later entry keeps its other fields.
    KAnswerBudget budget;
    budget.take(2);
    QList<QJsonObject> entries;
    QList<qint64> sizes;
    for (const KxRecentDocument& doc : docs) {
        const QJsonObject entry {
            {QStringLiteral("name"), doc.name},
            {QStringLiteral("path"), doc.path},
            {QStringLiteral("app"), applicationFor(doc.path)},
            {QStringLiteral("modified"), doc.modified.isValid() ? double(doc.modified.toMSecsSinceEpoch()) : 0.0},
            {QStringLiteral("exists"), doc.exists},
            {QStringLiteral("pinned"), pins.contains(doc.path)},
            {QStringLiteral("thumbnail"), QString()},
            {QStringLiteral("thumbnailData"), QString()},
        };
        const qint64 size = compact(entry).size() + (entries.isEmpty() ? 0 : 1);
        if (!budget.take(size)) {
            qCWarning(lcJsApi) << "recent documents: the answer is full after" << entries.size() << "entries";
            break;
        }
        entries << entry;
        sizes << size;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const KxRecentDocument& doc = docs.at(i);
        if (!doc.exists)
            continue;
        QByteArray png;
        const QString thumbnail = KxThumbnail::validThumbnail(doc.path, &png, kMaxThumbnailBytes);
        if (thumbnail.isEmpty())
            continue;
        QJsonObject entry = entries.at(i);
        entry.insert(QStringLiteral("thumbnail"), QUrl::fromLocalFile(thumbnail).toString(QUrl::FullyEncoded));
        if (!png.isEmpty())
            entry.insert(QStringLiteral("thumbnailData"),
                         QString(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
        const qint64 size = compact(entry).size() + (i == 0 ? 0 : 1);
        if (!budget.take(size - sizes.at(i))) {
            qCInfo(lcJsApi) << "recent documents: no room for the thumbnails from entry" << i << "on";
            break;
        }
        entries[i] = entry;
    }
    QJsonArray array;
    for (const QJsonObject& entry : qAsConst(entries))
        array.append(entry);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

bool KRecentDocumentOps::open(const QVariant& path) const
{
    const std::optional<KxRecentDocument> doc = listed(path);
    if (!doc)
        return false;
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
    if (!m_list.remove(doc->path, &error)) {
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
    const bool on = isNumber ? pinned.toDouble() != 0.0 : pinned.toBool();
    return on ? KRecentPins::instance()->pin(doc->path) : KRecentPins::instance()->unpin(doc->path);
}

QString KRecentDocumentOps::applicationFor(const QString& path)
{
    const KxSuiteApplication* app = KxSuiteApplications::forFile(path);
    return app ? app->name : QString();
}
