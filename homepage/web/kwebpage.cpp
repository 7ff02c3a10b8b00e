#include "web/kwebpage.h"

#include "web/khomeprefetch.h"
#include "web/ktrusteddocument.h"
#include "web/weblog.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebSecurityOrigin>
#include <QWebSettings>

namespace {

// In an error page relative references resolve against the failed address,
// not against the returned base URL; only a base element makes the local
// page's images and links find its folder.
QByteArray withBaseElement(const QByteArray& content, const QString& filePath)
{
    static const QRegularExpression hasBase(QStringLiteral("<base\\b[^>]*\\bhref\\s*="),
                                            QRegularExpression::CaseInsensitiveOption);
    const QString text = QString::fromLatin1(content);
    if (hasBase.match(text).hasMatch())
        return content;

    const QString folder = QFileInfo(filePath).absolutePath() + QLatin1Char('/');
    const QByteArray base = "<base href=\""
                            + QUrl::fromLocalFile(folder).toString(QUrl::FullyEncoded).toHtmlEscaped().toUtf8()
                            + "\">";

    // A base element before the document type would switch the page to quirks mode.
    static const QRegularExpression anchors[] = {
        QRegularExpression(QStringLiteral("<head(\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<html(\\s[^>]*)?>"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<!doctype[^>]*>"), QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression& anchor : anchors) {
        const QRegularExpressionMatch m = anchor.match(text);
        if (m.hasMatch()) {
            QByteArray result = content;
            result.insert(m.capturedEnd(), base);
            return result;
        }
    }
    return base + content;
}

int g_homeDeadlineMs = 10000;
int g_homeDocumentDeadlineMs = 30000;

// The page's network access. Its own request of the online homepage gets two
// deadlines, after which the request ends with an error, which brings the
// local homepage where the view would otherwise stay blank: a server that
// accepts and then stays silent (data that keeps coming restarts this one),
// and one that trickles (the whole document must have arrived in time).
class HomeNetworkAccess : public QNetworkAccessManager
{
public:
    explicit HomeNetworkAccess(KWebPage* page)
        : QNetworkAccessManager(page)
        , m_page(page)
    {
    }

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override
    {
        if (op != GetOperation || request.originatingObject() != m_page->mainFrame()
            || m_page->homeUrl().isEmpty() || request.url().toString() != m_page->homeUrl())
            return QNetworkAccessManager::createRequest(op, request, data);
        QNetworkRequest withDeadline(request);
        withDeadline.setTransferTimeout(g_homeDeadlineMs);
        // The same request sent at start, before there was a page.
        int sentMsAgo = 0;
        QNetworkReply* reply = KHomePrefetch::take(withDeadline, this, &sentMsAgo);
        if (!reply)
            reply = QNetworkAccessManager::createRequest(op, withDeadline, data);
        if (g_homeDocumentDeadlineMs > 0) {
            // A timer of the reply's own: it goes with the reply, which goes
            // with the page, before this module is unloaded.
            auto* deadline = new QTimer(reply);
            deadline->setSingleShot(true);
            connect(deadline, &QTimer::timeout, reply, [reply] {
                if (reply->isFinished())
                    return;
                qCWarning(lcWeb, "the online homepage did not arrive within %d ms", g_homeDocumentDeadlineMs);
                reply->abort();
            });
            deadline->start(qMax(0, g_homeDocumentDeadlineMs - sentMsAgo));
        }
        return reply;
    }

private:
    KWebPage* m_page;
};

// Local documents may read from the homepage's server, and from no other:
// the engine's rule for them is process-wide, so each origin is added once.
void allowLocalReadsFrom(const QUrl& home)
{
    static QSet<QString> allowed;
    const QString scheme = home.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || home.host().isEmpty())
        return;
    const QString key = scheme + QLatin1String("://") + home.host();
    if (allowed.contains(key))
        return;
    allowed.insert(key);
    QWebSecurityOrigin(QUrl(QStringLiteral("file:///")))
        .addAccessWhitelistEntry(scheme, home.host(), QWebSecurityOrigin::DisallowSubdomains);
}

} // namespace

KWebPage::KWebPage(QObject* parent)
    : QWebPage(parent)
{
    setNetworkAccessManager(new HomeNetworkAccess(this));
}

void KWebPage::setHomeDeadline(int ms)
{
    g_homeDeadlineMs = ms;
}

int KWebPage::homeDeadline()
{
    return g_homeDeadlineMs;
}

void KWebPage::setHomeDocumentDeadline(int ms)
{
    g_homeDocumentDeadlineMs = ms;
}

int KWebPage::homeDocumentDeadline()
{
    return g_homeDocumentDeadlineMs;
}

void KWebPage::restrictSettings(QWebSettings* settings)
{
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::PrivateBrowsingEnabled, true);
    settings->setAttribute(QWebSettings::LocalStorageEnabled, true);
    // Nothing of the homepage needs these, and the engine is no longer
    // maintained: what it does not offer cannot be turned against the user.
    // A browser plugin would be native code outside every rule of ours.
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebSettings::WebGLEnabled, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebSettings::XSSAuditingEnabled, true);
}

void KWebPage::setHomeUrl(const QString& url)
{
    m_homeUrl = url;
    allowLocalReadsFrom(QUrl(url));
}

void KWebPage::setLocalHomeUrl(const QString& url)
{
    m_localHomeUrl = url;
}

bool KWebPage::supportsExtension(Extension extension) const
{
    return extension == ErrorPageExtension;
}

bool KWebPage::extension(Extension extension, const ExtensionOption* option, ExtensionReturn* output)
{
    if (extension != ErrorPageExtension || !option || !output)
        return false;
    const auto* error = static_cast<const ErrorPageExtensionOption*>(option);
    auto* page = static_cast<ErrorPageExtensionReturn*>(output);

    if (error->url.toString() != m_homeUrl)
        return false;
    const QUrl local(m_localHomeUrl);
    if (!local.isValid())
        return false;

    if (m_localHomeUrl.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QString path = local.toLocalFile();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            qCWarning(lcWeb, "cannot read the local homepage %s: %s", qPrintable(path),
                      qPrintable(file.errorString()));
            return false;
        }
        page->content = withBaseElement(file.readAll(), path);
    } else {
        QString redirect = QStringLiteral("<html><body onload=\"window.location='@1'\"/></html>");
        redirect.replace(QLatin1String("@1"), m_localHomeUrl);
        page->content = redirect.toUtf8();
    }
    page->baseUrl = local;
    return true;
}

QString KWebPage::userAgent()
{
    return QStringLiteral("quireo");
}

QString KWebPage::userAgentForUrl(const QUrl& url) const
{
    Q_UNUSED(url);
    return userAgent();
}

bool KWebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type)
{
    if (type != NavigationTypeLinkClicked || KTrustedDocument::isTrustedClick(frame, request))
        return QWebPage::acceptNavigationRequest(frame, request, type);

    // A foreign document never reaches the link actions and never navigates the view.
    const QUrl url = request.url();
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty())
        emit foreignLinkClicked(url);
    else
        qCWarning(lcWeb, "dropped a %s link clicked in a foreign document", qPrintable(scheme));
    return false;
}
