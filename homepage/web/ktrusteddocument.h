#pragma once

#include <QString>
#include <QStringList>

class QNetworkRequest;
class QUrl;
class QWebFrame;

// Which documents of the homepage view may reach the plugin's script objects:
// files inside the plugin folder, documents of the online homepage's origin
// or of an in-view address's origin (or the https form of such an http
// origin), and the local homepage shown in place
// of a failed online homepage. Links on the homepage load other sites into
// the same frame; those must find neither object.
class KTrustedDocument
{
public:
    // The addresses the decision is made against.
    struct Addresses
    {
        QString pluginDir;    // folder of config.ini and the local pages
        QString homeUrl;      // the online homepage address
        QString localHomeUrl; // the local homepage that replaces a failed online one
        QStringList inViewUrls;
    };

    // The process's addresses (from the homepage address set).
    static Addresses addresses();

    // The frame's current document against the process's addresses.
    static bool isTrusted(QWebFrame* frame);
    // A link click that leads into frame (as the page's navigation request
    // tells it) and came from a trusted document.
    static bool isTrustedClick(QWebFrame* frame, const QNetworkRequest& request);
    // The frame and every frame inside it.
    static bool isTrustedTree(QWebFrame* frame);

    // url is the document's address; requestedUrl what the frame asked for.
    // An error page keeps the failed address as its own and has the
    // replacement's base address as the requested one.
    static bool isTrustedAddress(const QUrl& url, const QUrl& requestedUrl, const Addresses& addresses);

    // A local file strictly below folder (after resolving "." and "..").
    static bool isInsideFolder(const QUrl& url, const QString& folder);
    // Same scheme, host and port (default ports filled in); never for local
    // files or addresses without a host.
    static bool isSameOrigin(const QUrl& a, const QUrl& b);
    // url is the https form of the configured http origin: same host, and
    // port 443 for the default http port, else the same port.
    static bool isSecureFormOf(const QUrl& url, const QUrl& configured);

    // Whether the frame's document is one that nobody on the network path
    // can have changed (a secure context): an https page, a local file or
    // resource, a page from this machine's loopback interface, or the local
    // homepage standing in for a failed online one.
    static bool isSecureContext(QWebFrame* frame);
    // The same for a document's address and the one its frame asked for.
    static bool isSecureAddress(const QUrl& url, const QUrl& requestedUrl, const Addresses& addresses);
    // 127.0.0.0/8, ::1 (also as an IPv4-mapped address) and "localhost".
    static bool isLoopbackHost(const QString& host);
};
