#include "jsapi/krecentdocumentops.h"

#include "jsapi/jsapilog.h"
#include "shell/kdocumentopener.h"
#include "storage/krecentpins.h"

#include "tav/kxsuiteapplications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <algorithm>

namespace {
// A larger file is no thumbnail of the desktop's kind (256 pixels at most);
// it would only swell every answer.
const qint64 kMaxThumbnailBytes = 512 * 1024;

QString json(const QJsonArray& array)
{
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

int positiveCount(const QVariant& count)
{
    const int n = count.toInt();
    return n > 0 ? n : 0;
}
} // namespace

QList<KxRecentDocument> KRecentDocumentOps::documents() const
{
    QString error;
    const QList<KxRecentDocument> all = m_list.documents(KxRecentDocuments::suiteFamilies(), &error);
    if (!error.isEmpty())
        qCWarning(lcJsApi).noquote() << error;
    // Another program may have recorded the same file under another spelling of its address.
    QList<KxRecentDocument> unique;
    QSet<QString> seen;
    for (const KxRecentDocument& doc : all) {
        if (!seen.contains(doc.path)) {
            seen.insert(doc.path);
            unique << doc;
        }
    }
    return unique;
}

std::optional<KxRecentDocument> KRecentDocumentOps::listed(const QVariant& path) const
{
    if (path.type() != QVariant::String)
        return std::nullopt;
    const QString text = path.toString();
    if (!QDir::isAbsolutePath(text))
        return std::nullopt;
    // By name only: the list's own path is what gets opened, never one
    // that the file system resolves from the page's text.
    const QString cleaned = QDir::cleanPath(text);
    for (const KxRecentDocument& doc : documents()) {
        if (doc.path == cleaned)
            return doc;
    }
    return std::nullopt;
}

QString KRecentDocumentOps::documentsJson(const QVariant& count) const
{
    const int wanted = positiveCount(count);
    if (wanted == 0)
        return QStringLiteral("[]");
    QList<KxRecentDocument> docs = documents();
    const QSet<QString> pins = KRecentPins::instance()->pinned().value_or(QSet<QString>());
    std::stable_partition(docs.begin(), docs.end(),
                          [&pins](const KxRecentDocument& d) { return pins.contains(d.path); });
    QJsonArray array;
    for (int i = 0; i < docs.size() && i < wanted; ++i) {
        const KxRecentDocument& doc = docs.at(i);
        const bool hasThumbnail = doc.exists && !doc.thumbnail.isEmpty();
        array.append(QJsonObject {
            {QStringLiteral("name"), doc.name},
            {QStringLiteral("path"), doc.path},
            {QStringLiteral("app"), applicationFor(doc.path)},
            {QStringLiteral("modified"), doc.modified.isValid() ? double(doc.modified.toMSecsSinceEpoch()) : 0.0},
            {QStringLiteral("exists"), doc.exists},
            {QStringLiteral("pinned"), pins.contains(doc.path)},
            {QStringLiteral("thumbnail"),
             hasThumbnail ? QUrl::fromLocalFile(doc.thumbnail).toString(QUrl::FullyEncoded) : QString()},
            {QStringLiteral("thumbnailData"), hasThumbnail ? thumbnailDataAddress(doc.thumbnail) : QString()},
        });
    }
    return json(array);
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

QString KRecentDocumentOps::thumbnailDataAddress(const QString& thumbnailPath)
{
    QFile file(thumbnailPath);
    if (file.size() > kMaxThumbnailBytes || !file.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray png = file.read(kMaxThumbnailBytes + 1);
    if (png.isEmpty() || png.size() > kMaxThumbnailBytes)
        return QString();
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}
