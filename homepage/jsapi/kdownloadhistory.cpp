#include "jsapi/kdownloadhistory.h"

#include "storage/kwrittenfiles.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

QString KDownloadHistory::json(const QVariant& count)
{
    const int wanted = count.toInt();
    QJsonArray array;
    for (const KWrittenFiles::Entry& entry : KWrittenFiles::instance()->list(KWrittenFiles::Kind::Template, wanted)) {
        array.append(QJsonObject {
            {QStringLiteral("wdid"), entry.wdid},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("path"), entry.path},
            {QStringLiteral("category"), entry.category},
            {QStringLiteral("time"), double(entry.time.toMSecsSinceEpoch())},
            {QStringLiteral("exists"), QFileInfo(entry.path).isFile()},
        });
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}
