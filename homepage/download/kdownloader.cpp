#include "download/kdownloader.h"

#include "download/downloadlog.h"
#include "download/kdownloadrequest.h"
#include "download/kunzip.h"

#include <QCryptographicHash>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>
#include <QUrlQuery>

namespace {

constexpr int ChunkSize = 64 * 1024;
const QString kZipSuffix = QStringLiteral(".zip");

bool isZipAddress(const QUrl& url)
{
    return url.toString().endsWith(kZipSuffix, Qt::CaseInsensitive);
}

void appendZipSuffix(QUrl& url)
{
    const QString text = url.toString();
    if (!text.endsWith(kZipSuffix, Qt::CaseInsensitive))
        url.setUrl(text + kZipSuffix);
}

bool stripZipSuffix(QUrl& url)
{
    const QString text = url.toString();
    if (!text.endsWith(kZipSuffix, Qt::CaseInsensitive))
        return false;
    url.setUrl(text.left(text.size() - kZipSuffix.size()));
    return true;
}

// The target of a 301 or 302; empty for any other answer.
QString redirectTarget(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 301 && status != 302)
        return QString();
    for (const QNetworkReply::RawHeaderPair& pair : reply->rawHeaderPairs()) {
        // Header names are case-insensitive; some servers send "location".
        if (pair.first.compare("Location", Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(pair.second);
    }
    return QString();
}

// Whether the body, once complete, becomes the file: not for a redirect that
// is followed, nor for an error answer.
bool bodyIsKept(const QNetworkReply* reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status < 400 && redirectTarget(reply).isEmpty();
}

} // namespace

// What arrived for one reply so far.
struct KDownloader::Transfer
{
    enum class Body { Undecided, Kept, Dropped };

    int redirects = 0;
    Body body = Body::Undecided;
    bool failed = false;
    qint64 written = 0;
    // The template itself, replacing the target only on commit.
    std::unique_ptr<QSaveFile> file;
    // A zipped copy, unpacked once complete; removed with the object.
    std::unique_ptr<QTemporaryFile> zip;

    QFileDevice* sink() const
    {
        if (file)
            return file.get();
        return zip.get();
    }
    void drop()
    {
        body = Body::Dropped;
        file.reset();
        zip.reset();
    }
};

KDownloader::KDownloader(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_buffer(ChunkSize)
{
    // Redirects are the store protocol's own steps.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(m_manager, &QNetworkAccessManager::finished, this, &KDownloader::finishedEvent);
}

KDownloader::~KDownloader() = default;

void KDownloader::download(const KDownloadRequest& request)
{
    const QString wdid = QUrlQuery(request.url).queryItemValue(QStringLiteral("wdid"), QUrl::FullyDecoded);
    QString target = request.filePath;
    if (isFileSetPath(target))
        target.replace(QRegularExpression(QStringLiteral("\\.[^\\/]+$")), kZipSuffix);

    m_records.addDisplay({wdid, target});
    if (m_records.findTask(wdid) >= 0)
        return;
    if (matchesExistingFile(request)) {
        m_records.addLocal({wdid, target});
        return;
    }
    KDownloadTask task;
    task.filePath = target;
    task.md5 = request.md5;
    task.wdid = wdid;
    startRequest(task, request.url, 0);
}

void KDownloader::refuseLink(const QString& name)
{
    qCWarning(lcDownload) << "refused a template name outside the template folder:" << name;
    emit templateDownloaded(name, false);
}

bool KDownloader::matchesExistingFile(const KDownloadRequest& request)
{
    QFile file(request.filePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    const bool read = hash.addData(&file);
    file.close();
    if (!read || QString::fromLatin1(hash.result().toHex()) != request.md5.toLower())
        return false;
    emit templateDownloaded(request.filePath, true);
    return true;
}

void KDownloader::startRequest(const KDownloadTask& task, const QUrl& url, int redirects)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "quireo");
    QNetworkReply* reply = m_manager->get(request);

    KDownloadTask running = task;
    running.reply = reply;
    running.percent = 0;
    m_records.addTask(running);

    auto transfer = std::make_unique<Transfer>();
    transfer->redirects = redirects;
    m_transfers[reply] = std::move(transfer);

    connect(reply, &QNetworkReply::downloadProgress, this, &KDownloader::updateDataReadProgress);
    connect(reply, &QIODevice::readyRead, this, &KDownloader::onReadyRead);
}

void KDownloader::updateDataReadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const int index = m_records.findTaskByReply(reply);
    if (index < 0)
        return;
    const int percent = bytesTotal <= 0 ? 0 : int(double(bytesReceived) / double(bytesTotal) * 100.0);
    m_records.setTaskPercent(index, percent);
}

void KDownloader::onReadyRead()
{
    if (auto* reply = qobject_cast<QNetworkReply*>(sender()))
        drain(reply);
}

void KDownloader::discardAvailable(QNetworkReply* reply)
{
    while (reply->bytesAvailable() > 0 && reply->read(m_buffer.data(), ChunkSize) > 0) {
    }
}

void KDownloader::drain(QNetworkReply* reply)
{
    const auto it = m_transfers.find(reply);
    const int index = m_records.findTaskByReply(reply);
    if (it == m_transfers.end() || index < 0) {
        // Cancelled or dropped: the reply runs on, its bytes are not kept.
        if (it != m_transfers.end())
            it->second->drop();
        discardAvailable(reply);
        return;
    }
    Transfer& t = *it->second;
    if (t.body == Transfer::Body::Undecided)
        t.body = bodyIsKept(reply) ? Transfer::Body::Kept : Transfer::Body::Dropped;
    if (t.body == Transfer::Body::Dropped || t.failed) {
        discardAvailable(reply);
        return;
    }

    if (!t.sink() && reply->bytesAvailable() > 0) {
        const QString& path = m_records.tasks().at(index).filePath;
        if (isZipAddress(reply->url()) && !isFileSetPath(path)) {
            t.zip = std::make_unique<QTemporaryFile>();
            if (!t.zip->open()) {
                qCWarning(lcDownload) << "cannot make a temporary file" << t.zip->errorString();
                t.failed = true;
            }
        } else {
            t.file = std::make_unique<QSaveFile>(path);
            if (!t.file->open(QIODevice::WriteOnly)) {
                qCWarning(lcDownload) << "cannot write" << path << t.file->errorString();
                t.failed = true;
            }
        }
        if (t.failed) {
            t.file.reset();
            t.zip.reset();
            discardAvailable(reply);
            return;
        }
    }

    QFileDevice* sink = t.sink();
    while (reply->bytesAvailable() > 0) {
        const qint64 n = reply->read(m_buffer.data(), ChunkSize);
        if (n <= 0)
            break;
        if (sink->write(m_buffer.data(), n) != n) {
            qCWarning(lcDownload) << "cannot write" << sink->fileName() << sink->errorString();
            t.failed = true;
            t.file.reset();
            t.zip.reset();
            discardAvailable(reply);
            return;
        }
        t.written += n;
    }
}

void KDownloader::finishedEvent(QNetworkReply* reply)
{
    if (m_records.findTaskByReply(reply) < 0) {
        m_transfers.erase(reply);
        reply->deleteLater();
        return;
    }
    drain(reply);
    std::unique_ptr<Transfer> transfer;
    const auto it = m_transfers.find(reply);
    if (it != m_transfers.end()) {
        transfer = std::move(it->second);
        m_transfers.erase(it);
    } else {
        transfer = std::make_unique<Transfer>();
    }
    const KDownloadTask task = m_records.tasks().at(m_records.findTaskByReply(reply));

    // A modal message box shown from the signal may let the page cancel the
    // task, which deletes the reply.
    const QPointer<QNetworkReply> alive(reply);
    Redirect redirect = Redirect::None;
    if (reply->error() == QNetworkReply::NoError)
        redirect = followRedirect(reply, task, transfer->redirects);
    if (redirect == Redirect::Refused)
        emit templateDownloaded(task.filePath, false);
    else if (redirect == Redirect::None)
        completeTask(reply, task, *transfer);

    if (alive) {
        m_records.removeTaskAt(m_records.findTaskByReply(reply));
        reply->deleteLater();
    }
}

KDownloader::Redirect KDownloader::followRedirect(QNetworkReply* reply, const KDownloadTask& task,
                                                  int redirects)
{
    const QString target = redirectTarget(reply);
    if (target.isEmpty())
        return Redirect::None;
    QUrl url(target, QUrl::TolerantMode);
    appendZipSuffix(url);
    if (redirects >= MaxRedirects) {
        qCWarning(lcDownload) << "too many redirects for" << task.filePath;
        return Redirect::Refused;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        qCWarning(lcDownload) << "refused redirect to" << url.toString() << "for" << task.filePath;
        return Redirect::Refused;
    }
    startRequest(task, url, redirects + 1);
    return Redirect::Followed;
}

void KDownloader::completeTask(QNetworkReply* reply, const KDownloadTask& task, Transfer& transfer)
{
    if (reply->error() == QNetworkReply::ContentNotFoundError) {
        QUrl url = reply->url();
        if (stripZipSuffix(url)) {
            transfer.drop();
            startRequest(task, url, transfer.redirects);
            return;
        }
    }
    const bool ok = reply->error() == QNetworkReply::NoError && saveReply(reply, task, transfer);
    if (!ok && reply->error() != QNetworkReply::NoError)
        qCWarning(lcDownload) << "download failed:" << reply->url().toString() << reply->errorString();
    if (ok)
        m_records.addLocal({task.wdid, task.filePath});
    emit templateDownloaded(task.filePath, ok);
}

bool KDownloader::saveReply(QNetworkReply* reply, const KDownloadTask& task, Transfer& transfer)
{
    if (transfer.failed)
        return false;
    if (transfer.written == 0) {
        qCWarning(lcDownload) << "empty answer for" << task.filePath;
        transfer.drop();
        return false;
    }
    // A connection reset at the wrong moment can end a reply without an
    // error; Qt drops the length of bodies it decompresses.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != transfer.written) {
        qCWarning(lcDownload) << "incomplete answer for" << task.filePath << transfer.written << "of"
                              << length.toLongLong() << "bytes";
        transfer.drop();
        return false;
    }
    if (transfer.zip) {
        bool ok = transfer.zip->flush();
        ok = ok && KUnzip::Unzip(transfer.zip->fileName(), task.filePath);
        transfer.zip.reset();
        return ok;
    }
    if (!transfer.file || !transfer.file->commit()) {
        qCWarning(lcDownload) << "cannot write" << task.filePath;
        transfer.file.reset();
        return false;
    }
    transfer.file.reset();
    return true;
}
