#pragma once

#include <QNetworkReply>
#include <QPointer>

#include <memory>

class QNetworkAccessManager;
class QNetworkCookieJar;

// A reply that another network access manager started earlier, handed to
// the manager that would have made it: the view sees the early reply's
// answer as its own, from its metadata on, whatever of it had already
// arrived. The cookies the answer sets go into the receiving manager's jar,
// as they would for a reply of its own. Owns the early manager and its reply.
class KHandedReply : public QNetworkReply
{
    Q_OBJECT
public:
    // early belongs to earlyManager; jar may be null (no cookies kept).
    KHandedReply(std::unique_ptr<QNetworkAccessManager> earlyManager, QNetworkReply* early,
                 const QNetworkRequest& request, QNetworkCookieJar* jar, QObject* parent);
    ~KHandedReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }
    void setReadBufferSize(qint64 size) override;
    void ignoreSslErrors() override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    void sslConfigurationImplementation(QSslConfiguration& configuration) const override;

private:
    // Tells the receiver what it has not heard yet: the metadata, new data, the end.
    void catchUp();
    void takeMetaData();
    void end(NetworkError code, const QString& text);

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_early;
    QPointer<QNetworkCookieJar> m_jar;
    bool m_metaDataSent = false;
    bool m_ended = false;
};
