/*
 * Fetches templates over HTTP and puts them into the template folder. A request enters through
 * start(), which refuses it, answers from a matching file, or queues it with startRequest().
 * startWaiting() sends as many as MaxConnections allows, drain() moves arriving bytes into a part
 * file, and conclude() ends a reply: it reports a failure, follows a redirect as a new request, or
 * hands over to completeTask() to save, record and report. m_records knows the tasks by wdid and
 * reply, m_transfers holds what arrived for each reply; a reply without a task counts as
 * cancelled.
 */
#include "download/kdownloader.h"

#include "download/downloadlog.h"
#include "download/kbackgroundhash.h"
#include "download/kdownloadrequest.h"
#include "download/ktemplatefolder.h"
#include "download/kunzip.h"
#include "storage/kwrittenfiles.h"

#include "tav/kxsavefile.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

// The most that one read takes from a reply, and the size of m_buffer, which drain() and
// discardAvailable() share.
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

bool isWebAddress(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

// The target of a 301 or 302; empty for any other answer.
QString redirectTarget(const QNetworkReply* reply)
{
    // A reply that never got an HTTP status gives 0 here and so is no redirect.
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
    // Known from the headers alone, so drain() can decide with the first bytes and needs no part
    // file for a body it throws away.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    return status < 400 && redirectTarget(reply).isEmpty();
}

// The checksum a link asks for, in lower case; empty when it names none.
QString expectedMd5(const QString& md5)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (md5.isEmpty())
        return QString();
    // A malformed checksum is treated like a missing one: the download runs, but its content is
    // not compared with anything.
    if (!hex.match(md5).hasMatch()) {
        qCWarning(lcDownload) << "ignored a checksum that is not one:" << md5;
        return QString();
    }
    // Digests are compared as text with the output of toHex(), which has lower-case digits.
    return md5.toLower();
}

// A file beside target that becomes the target once complete; removed with the object.
std::unique_ptr<KxSaveFile> partFile(const QString& target)
{
    auto part = std::make_unique<KxSaveFile>(target);
    if (!part->open(QIODevice::WriteOnly)) {
        qCWarning(lcDownload).noquote() << "cannot write beside" << target << "-" << part->errorString();
        return nullptr;
    }
    return part;
}

QString queryItem(const QUrl& url, const QString& key)
{
    return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
}

} // namespace

// What arrived for one reply so far.
struct KDownloader::Transfer
{
    // Undecided lasts until the first bytes are there to read; after that the body is either
    // written to the part file or read and thrown away.
    enum class Body { Undecided, Kept, Dropped };

    // Redirects already followed for this template. Each one starts a new reply with a Transfer of
    // its own, so the count is handed on through the waiting queue.
    int redirects = 0;
    Body body = Body::Undecided;
    KDownloadFailure failure;
    // Bytes in the part file, compared with announced at the end; announced stays at -1 when the
    // answer names no length.
    qint64 written = 0;
    qint64 announced = -1;
    // Null until openSink() has accepted the headers, so it may be used only for a kept body
    // without a failure.
    std::unique_ptr<KDiskBudget> budget;
    KBackgroundHash hash;
    // The body as it arrives, beside the target: the template itself, or
    // its zipped copy to unpack.
    std::unique_ptr<KxSaveFile> part;
    // The arriving bytes are then an archive, so they are not hashed here; KUnzip::extract() gets
    // the expected checksum instead.
    bool zipped = false;
    // Bytes that arrived, and what had arrived at each look since the
    // oldest one that is still a trickle window back.
    qint64 received = 0;
    // The window in force when the request was sent; 0 or less switches the trickle check off for
    // this reply.
    int trickleWindowMs = 0;
    QElapsedTimer clock;
    std::deque<std::pair<qint64, qint64>> samples;

    bool failed() const { return failure.reason != KDownloadFailure::None; }
    void drop()
    {
        // Letting go of the part file removes it, so an abandoned body leaves nothing beside the
        // target.
        body = Body::Dropped;
        part.reset();
    }
    void setFailure(KDownloadFailure::Reason reason, const QString& folder = QString())
    {
        // The first failure is the one reported; a later one, often only its consequence, does not
        // replace it.
        if (!failed())
            failure = {reason, folder};
        drop();
    }
};

KDownloader::KDownloader(QObject* parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
    , m_buffer(ChunkSize)
    , m_trickleTimer(new QTimer(this))
{
    // Lets the failure travel as a signal argument through queued connections, which need a
    // registered type.
    qRegisterMetaType<KDownloadFailure>();
    connect(m_trickleTimer, &QTimer::timeout, this, &KDownloader::checkTrickles);
    // Redirects are the store protocol's own steps.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    // Listens to the manager and not to each reply, so the end of a reply still arrives after
    // conclude() has cut that reply's own connections.
    connect(m_manager, &QNetworkAccessManager::finished, this, &KDownloader::finishedEvent);
}

KDownloader::~KDownloader() = default;

void KDownloader::fail(const QString& templFile, KDownloadFailure::Reason reason, const QString& folder,
                       const QString& title)
{
    emit templateDownloaded(templFile, false, KDownloadFailure {reason, folder, title});
}

void KDownloader::failTask(const KDownloadTask& task, KDownloadFailure::Reason reason, const QString& folder)
{
    fail(task.filePath, reason, folder, task.title);
}

void KDownloader::download(const KDownloadRequest& request)
{
    // The path comes with the request and its folder is not made; downloadTemplate() builds the
    // path itself and asks for the folder.
    start(request, false);
}

void KDownloader::start(const KDownloadRequest& request, bool makeFolder)
{
    const KTemplateFolder folder;
    const bool collection = KTemplateFolder::isCollectionPath(request.filePath);
    QString target = KTemplateFolder::collectionPackagePath(request.filePath);
    const QString title = queryItem(request.url, QStringLiteral("title"));
    const QString wdid = queryItem(request.url, QStringLiteral("wdid"));
    // A refused link is listed like any other request, as one whose file never came.
    if (!isWebAddress(request.url)) {
        qCWarning(lcDownload) << "refused a template link that is not a web address:"
                              << request.url.toString(QUrl::RemovePassword | QUrl::RemoveQuery);
        m_records.addDisplay({wdid, target});
        fail(target, KDownloadFailure::Refused, QString(), title);
        return;
    }
    // Asked before any folder is made or any file read, so a refused target leaves the disk as it
    // was.
    const KDownloadFailure refused = folder.refusal(target);
    if (refused.reason != KDownloadFailure::None) {
        m_records.addDisplay({wdid, target});
        fail(target, refused.reason, refused.folder, title);
        return;
    }
    if (makeFolder)
        KTemplateFolder::makeFolderFor(target);

    // The template itself, whoever put it there, answers at once; a
    // collection also when it lies in the collection folder of another
    // interface language, where an earlier run put it.
    if (m_records.findTask(wdid) < 0) {
        // Searched only while no download runs for this wdid. Without a usable checksum in the
        // request nothing can match, and the template is fetched again.
        QStringList candidates {target};
        if (collection)
            candidates += KTemplateFolder::collectionSiblings(target);
        for (const QString& candidate : qAsConst(candidates)) {
            if (matchesExistingFile(candidate, request.md5)) {
                m_records.addDisplay({wdid, candidate});
                m_records.addLocal({wdid, candidate});
                return;
            }
        }
    }
    // Anything else there that the product did not write stays untouched.
    target = KTemplateFolder::freePath(target);
    m_records.addDisplay({wdid, target});
    // The template is on its way already: this request is only listed, and the running download
    // gives the answer.
    if (m_records.findTask(wdid) >= 0)
        return;
    // freePath() may have led to another name, which the search above did not cover. A matching
    // file there saves the download.
    if (target != request.filePath && matchesExistingFile(target, request.md5)) {
        m_records.addLocal({wdid, target});
        return;
    }
    // Tested last, so a full list does not stop requests that a file on disk or a running download
    // can answer.
    if (m_records.isFull()) {
        qCWarning(lcDownload) << "too many downloads running; refused" << target;
        fail(target, KDownloadFailure::TooMany, QString(), title);
        return;
    }
    KDownloadTask task;
    task.filePath = target;
    task.md5 = request.md5;
    task.wdid = wdid;
    task.title = title;
    startRequest(task, request.url, 0);
}

void KDownloader::downloadTemplate(const QUrl& url, const QString& category, const QString& name,
                                   const QString& md5)
{
    // An empty path is the sign for a category or name that would leave the template folder; the
    // signal then carries the bare name, as there is no path.
    const QString path = KTemplateFolder().filePath(category, name);
    if (path.isEmpty()) {
        qCWarning(lcDownload) << "refused a template name outside the template folder:" << name << "in" << category;
        fail(name, KDownloadFailure::Refused, QString(), queryItem(url, QStringLiteral("title")));
        return;
    }
    start(KDownloadRequest(url, path, md5), true);
}

bool KDownloader::matchesExistingFile(const QString& path, const QString& requestMd5)
{
    const QString md5 = expectedMd5(requestMd5);
    if (md5.isEmpty())
        return false;
    // isFile() follows links, so a symbolic link to a regular file has to be excluded separately.
    const QFileInfo info(path);
    if (!info.isFile() || info.isSymLink())
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QCryptographicHash hash(QCryptographicHash::Md5);
    const bool read = hash.addData(&file);
    // Closed before the signal, whose listeners may open or move the file at once.
    file.close();
    if (!read || QString::fromLatin1(hash.result().toHex()) != md5)
        return false;
    // Reports the success itself, so a caller that gets true must not report it again.
    emit templateDownloaded(path, true);
    return true;
}

void KDownloader::startRequest(const KDownloadTask& task, const QUrl& url, int redirects)
{
    // The same task passes here again after a redirect or a retry and still carries its former
    // reply and progress, which must not get into the new record.
    KDownloadTask recorded = task;
    recorded.reply = nullptr;
    recorded.percent = 0;
    if (!m_records.addTask(recorded)) {
        // Callers make room first; a download that is not recorded must not run.
        failTask(task, KDownloadFailure::TooMany);
        return;
    }
    m_waiting.push_back({task.wdid, url, redirects});
    startWaiting();
}

void KDownloader::startWaiting()
{
    // Only replies in m_transfers take up a connection. Whoever ends one has to call this again,
    // or the queue stands still.
    while (!m_waiting.empty() && m_transfers.size() < size_t(MaxConnections)) {
        const Waiting next = m_waiting.front();
        m_waiting.pop_front();
        // The queue holds the wdid and no index, because indexes shift when tasks are removed. If
        // a template is cancelled and asked for again while waiting, two entries name it: the
        // first is sent, the second finds a reply and is skipped.
        const int index = m_records.findTask(next.wdid);
        // Cancelled while it waited.
        if (index < 0 || m_records.tasks().at(index).reply)
            continue;
        send(index, next.url, next.redirects);
    }
}

void KDownloader::send(int index, const QUrl& url, int redirects)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", "quireo");
    // Qt's own inflating drops the length that tells a cut body, and holds
    // whatever a small body inflates to.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(m_transferTimeoutMs);
    QNetworkReply* reply = m_manager->get(request);
    // Bounds what Qt holds in memory for a body. The price is that a full buffer stops the
    // transfer, so even unwanted bytes have to be read.
    reply->setReadBufferSize(ReadBufferSize);
    m_records.setTaskReply(index, reply);

    auto transfer = std::make_unique<Transfer>();
    transfer->redirects = redirects;
    transfer->trickleWindowMs = m_trickleWindowMs;
    transfer->clock.start();
    // The starting point of the trickle check: nothing had arrived at time 0.
    transfer->samples.emplace_back(0, 0);
    m_transfers[reply] = std::move(transfer);
    if (m_trickleWindowMs > 0) {
        // A look a twelfth of a window apart: a trickle ends at most that late.
        const int interval = qMax(50, m_trickleWindowMs / 12);
        // One timer serves all replies, so it is restarted only to become quicker, never slower.
        if (!m_trickleTimer->isActive() || m_trickleTimer->interval() > interval)
            m_trickleTimer->start(interval);
    }

    connect(reply, &QNetworkReply::downloadProgress, this, &KDownloader::updateDataReadProgress);
    connect(reply, &QIODevice::readyRead, this, &KDownloader::onReadyRead);
}

void KDownloader::updateDataReadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const auto transfer = m_transfers.find(reply);
    // Counted from the progress signal and not from what drain() reads; checkTrickles() judges by
    // this figure.
    if (transfer != m_transfers.end())
        transfer->second->received = bytesReceived;
    const int index = m_records.findTaskByReply(reply);
    if (index < 0)
        return;
    // 512 of 2048 bytes give 25. Without a known total, which Qt reports as -1, the figure stays
    // 0.
    const int percent = bytesTotal <= 0 ? 0 : int(double(bytesReceived) / double(bytesTotal) * 100.0);
    m_records.setTaskPercent(index, qBound(0, percent, 100));
}

void KDownloader::onReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    drain(reply);
    const auto it = m_transfers.find(reply);
    // A failure that shows before the end ends the download at once.
    if (it != m_transfers.end() && it->second->failed()) {
        conclude(reply);
        startWaiting();
    }
}

void KDownloader::checkTrickles()
{
    // Collected first and ended afterwards, since conclude() removes entries from the map that
    // this loop walks.
    std::vector<QNetworkReply*> trickling;
    for (auto& [reply, t] : m_transfers) {
        if (t->trickleWindowMs <= 0 || t->failed() || m_records.findTaskByReply(reply) < 0)
            continue;
        const qint64 now = t->clock.elapsed();
        // The loop below leaves in front the newest sample that is at least a window old. With a
        // window of 12000 ms and a look each 1000 ms, the look at 13000 compares with the sample
        // of 1000, not with that of 0.
        const qint64 windowStart = now - t->trickleWindowMs;
        t->samples.emplace_back(now, t->received);
        while (t->samples.size() > 1 && t->samples[1].first <= windowStart)
            t->samples.pop_front();
        // Younger than a window: not judged yet.
        if (t->samples.front().first > windowStart)
            continue;
        // Both figures are totals, so the difference is what arrived during the window. A steady
        // but tiny flow is caught too, which a timeout for complete silence would let run on.
        if (t->received - t->samples.front().second < TrickleMinBytes)
            trickling.push_back(const_cast<QNetworkReply*>(reply));
    }
    for (QNetworkReply* reply : trickling) {
        const int index = m_records.findTaskByReply(reply);
        qCWarning(lcDownload) << "less than" << TrickleMinBytes << "bytes arrived in"
                              << m_transfers[reply]->trickleWindowMs << "ms for"
                              << m_records.tasks().at(index).filePath;
        // Set before conclude(), which reports the failure it finds and aborts the unfinished
        // reply.
        m_transfers[reply]->setFailure(KDownloadFailure::Unreachable);
        conclude(reply);
    }
    if (!trickling.empty())
        startWaiting();
    if (m_transfers.empty())
        m_trickleTimer->stop();
}

void KDownloader::discardAvailable(QNetworkReply* reply)
{
    // Reading empties the limited buffer so that the reply can go on to its end; the loop also
    // stops when a read gives nothing.
    while (reply->bytesAvailable() > 0 && reply->read(m_buffer.data(), ChunkSize) > 0) {
    }
}

void KDownloader::openSink(QNetworkReply* reply, const KDownloadTask& task, Transfer& t)
{
    const QString& path = task.filePath;
    const QString folder = QFileInfo(path).absolutePath();
    // Runs once per reply, with the first bytes of a kept body. The checks go from headers to
    // disk, so a refused answer creates no file; the outcome is left in t.
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity") {
        // Asked for the file as it is; anything else is not the template.
        qCWarning(lcDownload) << "refused a body in the encoding" << encoding << "for" << path;
        t.setFailure(KDownloadFailure::Damaged);
        return;
    }
    // A missing header leaves announced at -1, and the size is then checked only while the body is
    // written.
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid())
        t.announced = length.toLongLong();
    if (t.announced > MaxFileSize) {
        qCWarning(lcDownload) << "refused a body of" << t.announced << "bytes for" << path;
        t.setFailure(KDownloadFailure::TooLarge);
        return;
    }
    t.budget = std::make_unique<KDiskBudget>(m_freeSpace, folder);
    // Refuses at once what cannot fit; for an unknown length, take() decides chunk by chunk in
    // drain().
    if (t.announced > 0 && !t.budget->fits(t.announced)) {
        qCWarning(lcDownload) << "too little free space in" << folder << "for" << t.announced << "bytes";
        t.setFailure(KDownloadFailure::NoSpace, folder);
        return;
    }

    // A collection stays the package it arrives as, so it is written and hashed directly even when
    // its address ends in ".zip".
    t.zipped = isZipAddress(reply->url()) && !KTemplateFolder::isCollectionPath(path);
    t.part = partFile(path);
    if (!t.part)
        t.setFailure(KDownloadFailure::Unwritable, folder);
}

void KDownloader::drain(QNetworkReply* reply)
{
    // Called for each readyRead and once more at the end of the reply, so it must cope with
    // nothing to read and with a body that has already failed.
    const auto it = m_transfers.find(reply);
    const int index = m_records.findTaskByReply(reply);
    if (it == m_transfers.end() || index < 0) {
        // Cancelled: its bytes are not kept.
        if (it != m_transfers.end())
            it->second->drop();
        discardAvailable(reply);
        return;
    }
    Transfer& t = *it->second;
    // Once bytes can be read the headers are complete, so status, redirect target and length can
    // be relied on here.
    if (t.body == Transfer::Body::Undecided && reply->bytesAvailable() > 0) {
        t.body = bodyIsKept(reply) ? Transfer::Body::Kept : Transfer::Body::Dropped;
        if (t.body == Transfer::Body::Kept)
            openSink(reply, m_records.tasks().at(index), t);
    }
    if (t.body != Transfer::Body::Kept || t.failed()) {
        discardAvailable(reply);
        return;
    }

    KxSaveFile* sink = t.part.get();
    const QString folder = t.budget->folder();
    while (reply->bytesAvailable() > 0) {
        const qint64 n = reply->read(m_buffer.data(), ChunkSize);
        if (n <= 0)
            break;
        // Checked before the write, so the part file never grows past either bound. With 100 bytes
        // announced and 90 written, a chunk of 20 would make 110 and ends as Damaged.
        if (t.written + n > MaxFileSize || (t.announced >= 0 && t.written + n > t.announced)) {
            qCWarning(lcDownload) << "body longer than allowed or announced for" << sink->fileName();
            t.setFailure(t.written + n > MaxFileSize ? KDownloadFailure::TooLarge : KDownloadFailure::Damaged);
            break;
        }
        // take() also books the n bytes, so it is called once for each chunk and just before the
        // write.
        if (!t.budget->take(n)) {
            qCWarning(lcDownload) << "too little free space left in" << folder;
            t.setFailure(KDownloadFailure::NoSpace, folder);
            break;
        }
        // A short write counts as a failure as well, since the file would have a hole in its
        // content.
        if (sink->write(m_buffer.data(), n) != n) {
            qCWarning(lcDownload).noquote() << "cannot write" << sink->fileName() << "-" << sink->errorString();
            t.setFailure(writeFailureReason(*sink), folder);
            break;
        }
        if (!t.zipped)
            t.hash.addData(m_buffer.data(), int(n));
        t.written += n;
    }
    if (t.failed())
        discardAvailable(reply);
}

void KDownloader::finishedEvent(QNetworkReply* reply)
{
    // No task means it was cancelled or concluded early: only the memory is freed, and nothing is
    // reported.
    if (m_records.findTaskByReply(reply) < 0) {
        m_transfers.erase(reply);
        reply->deleteLater();
    } else {
        // Takes the bytes still in the buffer; without this the tail of a body could be missing
        // when its length is checked.
        drain(reply);
        conclude(reply);
    }
    startWaiting();
}

void KDownloader::conclude(QNetworkReply* reply)
{
    const int index = m_records.findTaskByReply(reply);
    if (index < 0)
        return;
    // Out of the records before anything is reported or saved: a cancel
    // from now on finds nothing and answers false.
    const KDownloadTask task = m_records.tasks().at(index);
    // Frees the wdid too, so that a redirect or a retry further down can add the task again.
    m_records.removeTaskAt(index);
    std::unique_ptr<Transfer> transfer;
    const auto it = m_transfers.find(reply);
    if (it != m_transfers.end()) {
        transfer = std::move(it->second);
        m_transfers.erase(it);
    } else {
        transfer = std::make_unique<Transfer>();
    }
    // Deletion waits for the event loop, so the reply can still be used in the rest of this
    // function.
    reply->deleteLater();
    if (!reply->isFinished()) {
        // Ended early: the rest of the body is not wanted. A reply that has
        // failed meanwhile is ending by itself.
        disconnect(reply, nullptr, this, nullptr);
        if (reply->error() == QNetworkReply::NoError)
            reply->abort();
    }

    // The callers that end a reply early have set a failure before, so everything after this block
    // deals with a finished reply.
    if (transfer->failed()) {
        failTask(task, transfer->failure.reason, transfer->failure.folder);
        return;
    }
    const QString target = reply->error() == QNetworkReply::NoError ? redirectTarget(reply) : QString();
    if (target.isEmpty()) {
        completeTask(reply, task, *transfer);
        return;
    }
    // A relative target (HTTP allows one) names a place on the server that answered.
    QUrl url = reply->url().resolved(QUrl(target, QUrl::TolerantMode));
    appendZipSuffix(url);
    // The count includes the redirects before this one, so a circle of servers ends after
    // MaxRedirects requests.
    if (transfer->redirects >= MaxRedirects) {
        qCWarning(lcDownload) << "too many redirects for" << task.filePath;
        failTask(task, KDownloadFailure::Unreachable);
    } else if (!isWebAddress(url)) {
        qCWarning(lcDownload) << "refused redirect to" << url.toString(QUrl::RemovePassword | QUrl::RemoveQuery)
                              << "for" << task.filePath;
        failTask(task, KDownloadFailure::Refused);
    } else {
        startRequest(task, url, transfer->redirects + 1);
    }
}

void KDownloader::completeTask(QNetworkReply* reply, const KDownloadTask& task, Transfer& transfer)
{
    if (reply->error() == QNetworkReply::ContentNotFoundError) {
        QUrl url = reply->url();
        // Redirect targets are asked for with ".zip" first; when the server has no such file, the
        // plain address is tried. Each retry shortens the address, so this comes to an end, and
        // the redirect count is kept.
        if (stripZipSuffix(url)) {
            transfer.drop();
            startRequest(task, url, transfer.redirects);
            return;
        }
    }
    if (reply->error() != QNetworkReply::NoError) {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        qCWarning(lcDownload) << "download failed:"
                              << reply->url().toString(QUrl::RemovePassword | QUrl::RemoveQuery) << reply->error()
                              << status;
        transfer.drop();
        // A status of 400 or more means that the server answered and refused; anything else, such
        // as a timeout, never got that far.
        failTask(task, status >= 400 ? KDownloadFailure::NotDelivered : KDownloadFailure::Unreachable);
        return;
    }
    QString path;
    QString md5;
    KDownloadFailure failure = saveReply(task, transfer, &path, &md5);
    if (failure.reason != KDownloadFailure::None) {
        // saveReply() fills in the reason and folder but not the title, which listeners get with
        // the other failures too.
        failure.title = task.title;
        emit templateDownloaded(task.filePath, false, failure);
        return;
    }
    // The file may have ended under another name than planned, and the displayed entry has to
    // follow it.
    if (path != task.filePath)
        m_records.setDisplayPath(task.wdid, path);
    KWrittenFiles::Entry written;
    written.path = path;
    written.md5 = md5;
    written.kind = KWrittenFiles::Kind::Template;
    written.wdid = task.wdid;
    // Taken from the address last requested, which after a redirect is the redirect's; without a
    // "name" there, the file name serves.
    written.name = queryItem(reply->request().url(), QStringLiteral("name"));
    if (written.name.isEmpty())
        written.name = QFileInfo(path).fileName();
    // The name of the folder the file lies in: "Reports" for ".../Reports/a.dot".
    written.category = QFileInfo(QFileInfo(path).absolutePath()).fileName();
    written.time = QDateTime::currentDateTime();
    // Without the record the file is taken for the user's own next time: never replaced.
    if (!KWrittenFiles::instance()->record(written))
        qCWarning(lcDownload) << "cannot record the downloaded file" << path;
    // Entered before the signal, so a listener that looks at the records finds the template as
    // local.
    m_records.addLocal({task.wdid, path});
    emit templateDownloaded(path, true);
}

KDownloadFailure KDownloader::saveReply(const KDownloadTask& task, Transfer& transfer, QString* path, QString* md5)
{
    const KDownloadFailure damaged {KDownloadFailure::Damaged, QString()};
    const QString folder = QFileInfo(task.filePath).absolutePath();
    // The checks run from cheap to costly, and nothing touches the target until all have passed.
    if (transfer.written == 0) {
        qCWarning(lcDownload) << "empty answer for" << task.filePath;
        transfer.drop();
        return damaged;
    }
    // A connection cut at the wrong moment can end a reply without an error;
    // for a body without a length, only the checksum can tell then.
    if (transfer.announced >= 0 && transfer.announced != transfer.written) {
        qCWarning(lcDownload) << "incomplete answer for" << task.filePath << transfer.written << "of"
                              << transfer.announced << "bytes";
        transfer.drop();
        return damaged;
    }
    if (!transfer.part) {
        transfer.drop();
        return {KDownloadFailure::Unwritable, folder};
    }
    const QString expected = expectedMd5(task.md5);
    std::unique_ptr<KxSaveFile> complete;
    if (transfer.zipped) {
        // A second file beside the target receives the unpacked template, while the part file
        // still holds the archive. The archive goes once extraction is over, whether it worked or
        // not.
        complete = std::make_unique<KxSaveFile>(task.filePath);
        KUnzip::Options options;
        options.md5 = expected;
        options.freeSpace = m_freeSpace;
        const KDownloadFailure failure = KUnzip::extract(transfer.part->temporaryFileName(), *complete, options, md5);
        transfer.drop();
        if (failure.reason != KDownloadFailure::None)
            return failure;
    } else {
        *md5 = QString::fromLatin1(transfer.hash.result().toHex());
        // On a mismatch the part file is dropped, so whatever lies at the target keeps its
        // content.
        if (!expected.isEmpty() && *md5 != expected) {
            qCWarning(lcDownload) << "checksum mismatch for" << task.filePath;
            transfer.drop();
            return damaged;
        }
        complete = std::move(transfer.part);
    }
    // On disk before it takes the place of anything.
    *path = KTemplateFolder::place(*complete, task.filePath);
    if (path->isEmpty()) {
        qCWarning(lcDownload).noquote() << "cannot move the download to" << task.filePath << "-"
                                        << complete->errorString();
        return {writeFailureReason(*complete), folder};
    }
    return {};
}
