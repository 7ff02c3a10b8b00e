#include "jsapi/kanswerbudget.h"

#include "jsapi/jsapilog.h"

#include "tav/kxthumbnail.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QVariant>

namespace {
// A larger file is no thumbnail of the desktop's kind (256 pixels at most);
// it would only swell every answer.
const qint64 kMaxThumbnailBytes = 512 * 1024;

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
} // namespace

int KAnswerBudget::entries(const QVariant& count)
{
    // toInt() wraps a huge number round; a count that large asks for all.
    bool isNumber = false;
    const double asked = count.toDouble(&isNumber);
    if (isNumber && asked >= MaxEntries)
        return MaxEntries;
    const int n = count.toInt();
    return n > 0 ? qMin(n, MaxEntries) : 0;
}

bool KAnswerBudget::take(qint64 bytes)
{
    if (bytes > m_left)
        return false;
    m_left -= bytes;
    return true;
}

QString KAnswerBudget::withThumbnails(QList<QJsonObject> entries, const QStringList& pictured, bool withAddress,
                                      const char* what)
{
    // Every entry first without its picture, then the pictures while the
    // answer stays within its bound: a later entry keeps its other fields.
    KAnswerBudget budget;
    budget.take(2);
    QList<qint64> sizes;
    for (int i = 0; i < entries.size(); ++i) {
        if (withAddress)
            entries[i].insert(QStringLiteral("thumbnail"), QString());
        entries[i].insert(QStringLiteral("thumbnailData"), QString());
        const qint64 size = compact(entries.at(i)).size() + (i == 0 ? 0 : 1);
        if (!budget.take(size)) {
            qCWarning(lcJsApi, "%s: the answer is full after %d entries", what, i);
            entries = entries.mid(0, i);
            break;
        }
        sizes << size;
    }
    for (int i = 0; i < entries.size(); ++i) {
        const QString path = pictured.value(i);
        if (path.isEmpty())
            continue;
        QByteArray png;
        const QString thumbnail = KxThumbnail::validThumbnail(path, &png, kMaxThumbnailBytes);
        if (thumbnail.isEmpty())
            continue;
        QJsonObject entry = entries.at(i);
        if (withAddress)
            entry.insert(QStringLiteral("thumbnail"), QUrl::fromLocalFile(thumbnail).toString(QUrl::FullyEncoded));
        if (!png.isEmpty())
            entry.insert(QStringLiteral("thumbnailData"),
                         QString(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
        const qint64 size = compact(entry).size() + (i == 0 ? 0 : 1);
        if (!budget.take(size - sizes.at(i))) {
            qCInfo(lcJsApi, "%s: no room for the thumbnails from entry %d on", what, i);
            break;
        }
        entries[i] = entry;
    }
    QJsonArray array;
    for (const QJsonObject& entry : qAsConst(entries))
        array.append(entry);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
