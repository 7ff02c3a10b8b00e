#include "web/khomeprefetch.h"

#include "web/khandedreply.h"
#include "web/knetworkcookies.h"
#include "web/kwebcache.h"
#include "web/kwebpage.h"
#include "web/weblog.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <algorithm>

namespace {

QPointer<KHomePrefetch> g_prefetch;

// Sends the cookies of the homepage's jar; the cookies an answer sets go to
// the page's jar when the page takes the reply, never to the file from here.
class KReadOnlyCookies : public KNetWorkCookies
{
public:
    using KNetWorkCookies::KNetWorkCookies;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

QList<QNetworkReply::RawHeaderPair> headersOf(const QNetworkRequest& request)
{
    QList<QNetworkReply::RawHeaderPair> headers;
    for (const QByteArray& name : request.rawHeaderList())
        headers.append({name.toLower(), request.rawHeader(name)});
    std::sort(headers.begin(), headers.end());
    return headers;
}

// Why request is not the one sent; empty when it is.
QString difference(const QNetworkRequest& request, const QNetworkRequest& sent)
{
    if (request.url() != sent.url())
        return QStringLiteral("another address");
    if (headersOf(request) != headersOf(sent))
        return QStringLiteral("other headers");
    if (request.attribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork)
        != sent.attribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferNetwork))
        return QStringLiteral("another cache preference");
    if (request.transferTimeout() != sent.transferTimeout())
        return QStringLiteral("another deadline");
    return QString();
}

} // namespace

KHomePrefetch::KHomePrefetch(QObject* parent)
    : QObject(parent)
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, [] { drop(); });
}

KHomePrefetch::~KHomePrefetch()
{
    if (m_reply)
        m_reply->abort();
}

QNetworkRequest KHomePrefetch::homeRequest(const QUrl& url)
{
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", KWebPage::userAgent().toLatin1());
    request.setRawHeader("Accept", "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8");
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    request.setTransferTimeout(KWebPage::homeDeadline());
    return request;
}

bool KHomePrefetch::start(const QUrl& url, const QString& cookieFile)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || !url.isValid() || g_prefetch)
        return false;
    g_prefetch = new KHomePrefetch(app);
    KHomePrefetch& p = *g_prefetch;
    p.m_manager = std::make_unique<QNetworkAccessManager>();
    KWebCache::setupCache(p.m_manager.get());
    p.m_manager->setCookieJar(new KReadOnlyCookies(cookieFile, p.m_manager.get()));
    p.m_request = homeRequest(url);
    p.m_reply = p.m_manager->get(p.m_request);
    // A page that wants it asks long before the request's own deadline.
    p.m_expiry.start(KWebPage::homeDeadline());
    return true;
}

QNetworkReply* KHomePrefetch::take(const QNetworkRequest& request, QNetworkAccessManager* manager, int* sentMsAgo)
{
    if (!g_prefetch || !manager)
        return nullptr;
    KHomePrefetch& p = *g_prefetch;
    if (request.url() != p.m_request.url())
        return nullptr;
    const QString why = p.m_reply ? difference(request, p.m_request) : QStringLiteral("no reply");
    if (!why.isEmpty()) {
        qCDebug(lcWeb, "the early homepage request is not the page's (%s); the page asks again", qPrintable(why));
        drop();
        return nullptr;
    }
    QNetworkReply* early = p.m_reply;
    p.m_reply = nullptr;
    if (sentMsAgo)
        *sentMsAgo = qMax(0, p.m_expiry.interval() - p.m_expiry.remainingTime());
    auto* handed = new KHandedReply(std::move(p.m_manager), early, request, manager->cookieJar(), manager);
    p.m_expiry.stop();
    g_prefetch = nullptr;
    p.deleteLater();
    return handed;
}

void KHomePrefetch::drop()
{
    KHomePrefetch* p = g_prefetch.data();
    if (!p)
        return;
    g_prefetch = nullptr;
    p->m_expiry.stop();
    if (p->m_reply)
        p->m_reply->abort();
    // Possibly from its own timer.
    p->deleteLater();
}

bool KHomePrefetch::isPending()
{
    return !g_prefetch.isNull();
}
