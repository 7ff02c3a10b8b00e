#include "web/ktrusteddocument.h"

#include "config/khomepageconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkRequest>
#include <QUrl>
#include <QWebFrame>
#include <QWebSecurityOrigin>

namespace {

int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("http"))
        return 80;
    if (scheme == QLatin1String("https"))
        return 443;
    return -1;
}

} // namespace

KTrustedDocument::Addresses KTrustedDocument::addresses()
{
    const KHomepageConfig* config = KHomepageConfig::instance();
    Addresses a;
    a.pluginDir = QFileInfo(config->configFilePath()).absolutePath();
    a.homeUrl = config->homeUrl();
    a.localHomeUrl = config->localHomeUrl();
    a.inViewUrls = config->inViewUrls();
    return a;
}

bool KTrustedDocument::isTrusted(QWebFrame* frame)
{
    if (!frame)
        return false;
    if (!frame->url().isEmpty())
        return isTrustedAddress(frame->url(), frame->requestedUrl(), addresses());

    // A child frame tells its address only as the one it asked for, which a
    // redirect may have left; its security origin says where it really is.
    const QUrl requested = frame->requestedUrl();
    if (!isTrustedAddress(requested, requested, addresses()))
        return false;
    const QWebSecurityOrigin origin = frame->securityOrigin();
    if (requested.isLocalFile())
        return origin.scheme() == QLatin1String("file");
    const QString scheme = requested.scheme().toLower();
    const int port = defaultPort(scheme);
    return origin.scheme().toLower() == scheme && origin.host().compare(requested.host(), Qt::CaseInsensitive) == 0
           && (origin.port() > 0 ? origin.port() : port) == requested.port(port);
}

bool KTrustedDocument::isTrustedClick(QWebFrame* frame, const QNetworkRequest& request)
{
    if (!frame || !isTrusted(frame))
        return false;
    // The frame is where the link leads, not where it was: a foreign child
    // frame may aim its link at the homepage's frame. The referrer names the
    // document the click came from...
    const QByteArray referrer = request.rawHeader("Referer");
    if (!referrer.isEmpty()) {
        const QUrl from = QUrl::fromEncoded(referrer);
        return isTrustedAddress(from, from, addresses());
    }
    // ...unless that document withheld it: then no frame of the page may be foreign.
    QWebFrame* top = frame;
    while (top->parentFrame())
        top = top->parentFrame();
    return isTrustedTree(top);
}

bool KTrustedDocument::isTrustedTree(QWebFrame* frame)
{
    if (!isTrusted(frame))
        return false;
    const QList<QWebFrame*> children = frame->childFrames();
    for (QWebFrame* child : children) {
        if (!isTrustedTree(child))
            return false;
    }
    return true;
}

bool KTrustedDocument::isTrustedAddress(const QUrl& url, const QUrl& requestedUrl, const Addresses& addresses)
{
    if (!url.isValid())
        return false;
    if (isInsideFolder(url, addresses.pluginDir))
        return true;

    const QUrl home(addresses.homeUrl);
    if (isSameOrigin(url, home) || isSecureFormOf(url, home))
        return true;
    for (const QString& inView : addresses.inViewUrls) {
        const QUrl origin(inView);
        if (isSameOrigin(url, origin) || isSecureFormOf(url, origin))
            return true;
    }

    // The local homepage standing in for the failed online one.
    if (!addresses.homeUrl.isEmpty() && url.toString() == addresses.homeUrl) {
        const QUrl local(addresses.localHomeUrl);
        return local.isValid() && requestedUrl == local && isInsideFolder(local, addresses.pluginDir);
    }
    return false;
}

bool KTrustedDocument::isInsideFolder(const QUrl& url, const QString& folder)
{
    if (!url.isValid() || !url.isLocalFile() || !url.host().isEmpty() || folder.isEmpty())
        return false;
    const QString path = QDir::cleanPath(url.toLocalFile());
    QString root = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return QDir::isAbsolutePath(path) && path.startsWith(root) && path.size() > root.size();
}

bool KTrustedDocument::isSameOrigin(const QUrl& a, const QUrl& b)
{
    if (!a.isValid() || !b.isValid() || a.isLocalFile() || b.isLocalFile())
        return false;
    if (a.host().isEmpty() || b.host().isEmpty())
        return false;
    const QString scheme = a.scheme().toLower();
    if (scheme.isEmpty() || scheme != b.scheme().toLower())
        return false;
    const int port = defaultPort(scheme);
    return a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(port) == b.port(port);
}

bool KTrustedDocument::isSecureFormOf(const QUrl& url, const QUrl& configured)
{
    if (!url.isValid() || !configured.isValid() || url.host().isEmpty() || configured.host().isEmpty())
        return false;
    if (url.scheme().toLower() != QLatin1String("https") || configured.scheme().toLower() != QLatin1String("http"))
        return false;
    if (url.host().compare(configured.host(), Qt::CaseInsensitive) != 0)
        return false;
    // A server that moves its default http port to https lands on 443; one on
    // a port of its own keeps that port.
    const int httpPort = configured.port(80);
    return url.port(443) == (httpPort == 80 ? 443 : httpPort);
}

bool KTrustedDocument::isSecureContext(QWebFrame* frame)
{
    if (!frame || frame->url().isEmpty())
        return false;
    return isSecureAddress(frame->url(), frame->requestedUrl(), addresses());
}

bool KTrustedDocument::isSecureAddress(const QUrl& url, const QUrl& requestedUrl, const Addresses& addresses)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("qrc"))
        return true;
    // A file of another machine's share travels the network.
    if (url.isLocalFile())
        return url.host().isEmpty();
    if (url.host().isEmpty())
        return false;
    if (scheme == QLatin1String("https") || isLoopbackHost(url.host()))
        return true;
    // Its content is the local file; only its address is the failed one.
    if (!addresses.homeUrl.isEmpty() && url.toString() == addresses.homeUrl) {
        const QUrl local(addresses.localHomeUrl);
        return local.isValid() && requestedUrl == local && isInsideFolder(local, addresses.pluginDir);
    }
    return false;
}

bool KTrustedDocument::isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    if (!address.setAddress(host))
        return false;
    bool mapped = false;
    const quint32 v4 = address.toIPv4Address(&mapped);
    if (mapped)
        return (v4 >> 24) == 127;
    return address.isLoopback();
}
