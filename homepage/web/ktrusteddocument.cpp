#include "web/ktrusteddocument.h"

#include "config/khomepageconfig.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QWebFrame>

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
    return isTrustedAddress(frame->url(), frame->requestedUrl(), addresses());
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
