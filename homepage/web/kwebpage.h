#pragma once

#include <QString>
#include <QWebPage>

// The homepage's page: sends the user agent "quireo" and, when the online
// homepage cannot be loaded, shows the local homepage in its place.
class KWebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit KWebPage(QObject* parent = nullptr);

    // The online homepage address. Only a failure of exactly this text
    // (as QUrl::toString() gives it back) is replaced.
    void setHomeUrl(const QString& url);
    // The replacement: a file address (its content is shown) or any other
    // address (a small page sends the frame there).
    void setLocalHomeUrl(const QString& url);
    QString homeUrl() const { return m_homeUrl; }
    QString localHomeUrl() const { return m_localHomeUrl; }

    bool extension(Extension extension, const ExtensionOption* option = nullptr,
                   ExtensionReturn* output = nullptr) override;
    bool supportsExtension(Extension extension) const override;

protected:
    QString userAgentForUrl(const QUrl& url) const override;

private:
    QString m_homeUrl;
    QString m_localHomeUrl;
};
