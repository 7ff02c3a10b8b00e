#pragma once

#include <QString>
#include <QWebPage>

class QWebSettings;

// The homepage's page: sends the user agent "quireo" and, when the online
// homepage cannot be loaded or stops answering, shows the local homepage in
// its place. Only a
// link clicked in a trusted document (KTrustedDocument) goes on to
// linkClicked; a foreign document's http or https link is offered as
// foreignLinkClicked, anything else it clicks is dropped.
class KWebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit KWebPage(QObject* parent = nullptr);

    // The online homepage address. Only a failure of exactly this text
    // (as QUrl::toString() gives it back) is replaced. Local documents may
    // read from its scheme and host, and from no other remote address.
    void setHomeUrl(const QString& url);
    // The replacement: a file address (its content is shown) or any other
    // address (a small page sends the frame there).
    void setLocalHomeUrl(const QString& url);
    QString homeUrl() const { return m_homeUrl; }
    QString localHomeUrl() const { return m_localHomeUrl; }

    // How long the online homepage's own request may go without receiving a
    // byte before it counts as failed (10 s); for every page of the process.
    static void setHomeDeadline(int ms);
    static int homeDeadline();
    // How long after its start the online homepage's own document must have
    // arrived whole (30 s), however steadily it trickles; 0 for no limit.
    static void setHomeDocumentDeadline(int ms);
    static int homeDocumentDeadline();

    // What a homepage page may use of the engine: scripts and local storage,
    // no browser plugins, no windows or clipboard for scripts, no WebGL, no
    // remote reading from local documents, the XSS auditor on.
    static void restrictSettings(QWebSettings* settings);

    // The user agent of every request of the page.
    static QString userAgent();

    bool extension(Extension extension, const ExtensionOption* option = nullptr,
                   ExtensionReturn* output = nullptr) override;
    bool supportsExtension(Extension extension) const override;

signals:
    // A foreign document's http or https link; it may open in the system's browser only.
    void foreignLinkClicked(const QUrl& url);

protected:
    QString userAgentForUrl(const QUrl& url) const override;
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type) override;

private:
    QString m_homeUrl;
    QString m_localHomeUrl;
};
