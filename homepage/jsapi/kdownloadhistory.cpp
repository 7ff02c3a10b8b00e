/*
 * Answers the page's questions about downloaded templates from the record of written files, and
 * opens or shows one of them. Opening and showing share one lookup, which turns the page's text
 * into a path taken from the record, or into an empty string that means refusal. Nothing is cached
 * here: each call asks the record and the disk again.
 */
#include "jsapi/kdownloadhistory.h"

#include "jsapi/jsapilog.h"
#include "jsapi/kanswerbudget.h"
#include "jsapi/ktemplatefileops.h"
#include "storage/kwrittenfiles.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVariant>

QString KDownloadHistory::json(const QVariant& count)
{
    const int wanted = KAnswerBudget::entries(count);
    if (wanted == 0)
        return QStringLiteral("[]");
    KAnswerBudget budget;
    budget.take(2);
    QJsonArray array;
    for (const KWrittenFiles::Entry& entry : KWrittenFiles::instance()->list(KWrittenFiles::Kind::Template, wanted)) {
        const QJsonObject object {
            {QStringLiteral("wdid"), entry.wdid},
            {QStringLiteral("name"), entry.name},
            {QStringLiteral("path"), entry.path},
            {QStringLiteral("category"), entry.category},
            {QStringLiteral("time"), double(entry.time.toMSecsSinceEpoch())},
            {QStringLiteral("exists"), QFileInfo(entry.path).isFile()},
        };
        // The comma before every entry but the first counts too: entries of 100 and 120 bytes take
        // 2 + 100 + 121 = 223 bytes.
        const qint64 size = QJsonDocument(object).toJson(QJsonDocument::Compact).size() + (array.isEmpty() ? 0 : 1);
        // Stopping at the first entry that does not fit keeps the answer an unbroken start of the
        // list.
        if (!budget.take(size)) {
            qCWarning(lcJsApi) << "download history: the answer is full after" << array.size() << "entries";
            break;
        }
        array.append(object);
    }
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString KDownloadHistory::listedFile(const QVariant& path)
{
    // A relative path would depend on the working directory; a number or null is refused, not
    // converted.
    if (path.type() != QVariant::String || !QDir::isAbsolutePath(path.toString()))
        return QString();
    // By name only: the recorded path is what is acted on, never one that
    // the file system resolves from the page's text.
    const std::optional<KWrittenFiles::Entry> entry = KWrittenFiles::instance()->find(QDir::cleanPath(path.toString()));
    if (!entry || entry->kind != KWrittenFiles::Kind::Template)
        return QString();
    if (!QFileInfo(entry->path).isFile()) {
        qCInfo(lcJsApi) << "the downloaded template is gone:" << entry->path;
        return QString();
    }
    return entry->path;
}

bool KDownloadHistory::open(const QVariant& path)
{
    const QString file = listedFile(path);
    return !file.isEmpty() && KTemplateFileOps::openFile(file);
}

bool KDownloadHistory::show(const QVariant& path)
{
    const QString file = listedFile(path);
    if (file.isEmpty())
        return false;
    // No result is looked at here, so true means only that showing was asked for.
    KTemplateFileOps::showInFileManager(file);
    return true;
}
