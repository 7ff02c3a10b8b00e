#pragma once

#include "download/kdiskbudget.h"
#include "download/kdownloadfailure.h"
#include "download/kdownloadrecords.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <deque>
#include <map>
#include <memory>
#include <vector>

class KDownloadRequest;
class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

// Fetches templates from the template store: the link answers a redirect to
// the file, whose zipped copy (".zip" appended) is tried first and the plain
// file on a 404. Bodies go to disk as they arrive, through a bounded read
// buffer; the target is replaced only by a complete file that passes its
// checksum and leaves the folder some free space. Keeps the records that the
// page polls: a download that they cannot take does not start.
class KDownloader : public QObject
{
    Q_OBJECT
public:
    // Redirects followed for one download; the next one fails it.
    static constexpr int MaxRedirects = 10;
    // No template is larger; a larger body fails.
    static constexpr qint64 MaxFileSize = qint64(2) << 30;
    // A download that receives nothing for this long fails.
    static constexpr int DefaultTransferTimeoutMs = 30000;
    // A download that receives less than TrickleMinBytes in any window of
    // this long fails as well: a trickle must not hold a connection for ever.
    static constexpr int DefaultTrickleWindowMs = 60000;
    static constexpr qint64 TrickleMinBytes = 16 * 1024;
    // Bytes a reply holds for us before the network waits.
    static constexpr qint64 ReadBufferSize = 256 * 1024;
    // Requests on the wire at once. Qt opens at most six connections to a
    // host and queues the rest, and the deadline of a queued request runs
    // already: the others wait here, recorded, until a connection is free.
    static constexpr int MaxConnections = 6;

    explicit KDownloader(QObject* parent = nullptr);
    ~KDownloader() override;

    // Starts the download, or answers at once when the file is already there
    // with the expected checksum. Ignored (apart from the display list) while
    // the same template is downloading. Only http and https links run; hidden
    // targets and the application folder are refused; a file there that the
    // product did not write stays, and the download goes beside it.
    void download(const KDownloadRequest& request);
    // The same for a template link's items: the file is name in the folder
    // that category names below the template folder in effect
    // (KTemplateFolder), made when missing. A name or category that would
    // lead out of it is reported as a failed download of name; nothing is
    // requested or recorded.
    void downloadTemplate(const QUrl& url, const QString& category, const QString& name, const QString& md5);

    KDownloadRecords* records() { return &m_records; }
    const KDownloadRecords* records() const { return &m_records; }

    // For requests started from now on; 0 waits forever.
    void setTransferTimeout(int ms) { m_transferTimeoutMs = ms; }
    // For requests started from now on; 0 lets any trickle go on.
    void setTrickleWindow(int ms) { m_trickleWindowMs = ms; }
    // Where free space is read; empty for the file system's own figures.
    void setFreeSpaceSource(const KFreeSpaceSource& source) { m_freeSpace = source; }

signals:
    // A template download ended; templFile is the file it produced, or
    // would have produced. On failure, failure says why, with the link's title. The download has
    // left the records when this is emitted.
    void templateDownloaded(const QString& templFile, bool bSuccess,
                            const KDownloadFailure& failure = KDownloadFailure());

private slots:
    void finishedEvent(QNetworkReply* reply);
    void updateDataReadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onReadyRead();
    void checkTrickles();

private:
    Q_DISABLE_COPY(KDownloader)

    struct Transfer;
    struct Waiting
    {
        QString wdid;
        QUrl url;
        int redirects = 0;
    };

    // download(); with makeFolder the target's category folder is made once the target is accepted.
    void start(const KDownloadRequest& request, bool makeFolder);
    // Answers the download at once when path holds the file with the request's checksum.
    bool matchesExistingFile(const QString& path, const QString& requestMd5);
    // Records the task; its request goes out as soon as a connection is free.
    void startRequest(const KDownloadTask& task, const QUrl& url, int redirects);
    void startWaiting();
    void send(int index, const QUrl& url, int redirects);
    // Takes the reply's task out of the records and ends the download: a
    // further step, or the signal.
    void conclude(QNetworkReply* reply);
    void completeTask(QNetworkReply* reply, const KDownloadTask& task, Transfer& transfer);
    // Puts the complete file in place: at the task's path, or beside it when
    // that has been taken meanwhile. path and md5 receive where and what.
    KDownloadFailure saveReply(const KDownloadTask& task, Transfer& transfer, QString* path, QString* md5);
    // Moves the bytes that arrived to the transfer's file, or drops them.
    void drain(QNetworkReply* reply);
    void openSink(QNetworkReply* reply, const KDownloadTask& task, Transfer& t);
    void discardAvailable(QNetworkReply* reply);
    void fail(const QString& templFile, KDownloadFailure::Reason reason, const QString& folder = QString(),
              const QString& title = QString());
    void failTask(const KDownloadTask& task, KDownloadFailure::Reason reason, const QString& folder = QString());

    QNetworkAccessManager* m_manager;
    KDownloadRecords m_records;
    std::map<const QNetworkReply*, std::unique_ptr<Transfer>> m_transfers;
    std::deque<Waiting> m_waiting;
    std::vector<char> m_buffer;
    int m_transferTimeoutMs = DefaultTransferTimeoutMs;
    int m_trickleWindowMs = DefaultTrickleWindowMs;
    QTimer* m_trickleTimer;
    KFreeSpaceSource m_freeSpace;
};
