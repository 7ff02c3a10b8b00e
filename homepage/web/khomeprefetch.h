#pragma once

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// The online homepage's request, sent as soon as the plugin knows that the
// start shows the homepage, while the shell still builds its window; the
// homepage's page takes the reply when it asks for the same request, so
// that the network and the window's construction overlap. The request is
// the page's own: the same address, headers, cookies, cache preference and
// deadline. An early request that no page takes in time is dropped.
class KHomePrefetch : public QObject
{
    Q_OBJECT
public:
    // What the homepage's page asks for the online homepage (KWebPage with
    // the web engine's headers for a frame's document).
    static QNetworkRequest homeRequest(const QUrl& url);

    // Sends homeRequest(url) through a manager of its own with the cookies
    // of cookieFile (read, never written) and the homepage's disk cache.
    // False, sending nothing, for an invalid address, without an
    // application object, or while another early request waits.
    static bool start(const QUrl& url, const QString& cookieFile);
    // The early reply, when request asks for what was sent, handed to
    // manager (its parent; its jar keeps the cookies the answer sets).
    // Null otherwise; a request for the same address that differs drops it.
    // sentMsAgo, when given, learns how long ago the early request was sent.
    static QNetworkReply* take(const QNetworkRequest& request, QNetworkAccessManager* manager,
                               int* sentMsAgo = nullptr);
    // Forgets an early request that no page will take.
    static void drop();
    static bool isPending();

private:
    explicit KHomePrefetch(QObject* parent);
    ~KHomePrefetch() override;

    std::unique_ptr<QNetworkAccessManager> m_manager;
    QPointer<QNetworkReply> m_reply;
    QNetworkRequest m_request;
    QTimer m_expiry;
};
