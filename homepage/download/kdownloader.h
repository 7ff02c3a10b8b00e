#pragma once

#include "download/kdownloadrecords.h"

#include <QObject>

#include <map>
#include <memory>
#include <vector>

class KDownloadRequest;
class QNetworkAccessManager;
class QNetworkReply;
class QString;
class QUrl;

// Fetches templates from the template store: the link answers a redirect to
// the file, whose zipped copy (".zip" appended) is tried first and the plain
// file on a 404. Bodies go to disk as they arrive; the target is replaced
// only by a complete file. Keeps the records that the page polls.
class KDownloader : public QObject
{
    Q_OBJECT
public:
    // Redirects followed for one download; the next one fails it.
    static constexpr int MaxRedirects = 10;

    explicit KDownloader(QObject* parent = nullptr);
    ~KDownloader() override;

    // Starts the download, or answers at once when the file is already there
    // with the expected checksum. Ignored (apart from the display list) while
    // the same template is downloading.
    void download(const KDownloadRequest& request);
    // A link whose file would lie outside the template folder: reported as a
    // failed download of name; nothing is requested or recorded.
    void refuseLink(const QString& name);

    KDownloadRecords* records() { return &m_records; }
    const KDownloadRecords* records() const { return &m_records; }

signals:
    // A template download ended; templFile is the file it produced, or
    // would have produced.
    void templateDownloaded(const QString& templFile, bool bSuccess);

private slots:
    void finishedEvent(QNetworkReply* reply);
    void updateDataReadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void onReadyRead();

private:
    Q_DISABLE_COPY(KDownloader)

    struct Transfer;
    enum class Redirect { None, Followed, Refused };

    bool matchesExistingFile(const KDownloadRequest& request);
    void startRequest(const KDownloadTask& task, const QUrl& url, int redirects);
    Redirect followRedirect(QNetworkReply* reply, const KDownloadTask& task, int redirects);
    void completeTask(QNetworkReply* reply, const KDownloadTask& task, Transfer& transfer);
    bool saveReply(QNetworkReply* reply, const KDownloadTask& task, Transfer& transfer);
    // Moves the bytes that arrived to the transfer's file, or drops them.
    void drain(QNetworkReply* reply);
    void discardAvailable(QNetworkReply* reply);

    QNetworkAccessManager* m_manager;
    KDownloadRecords m_records;
    std::map<const QNetworkReply*, std::unique_ptr<Transfer>> m_transfers;
    std::vector<char> m_buffer;
};
