#pragma once

#include <QNetworkCookieJar>
#include <QString>

class QDateTime;

// A cookie jar that keeps the persistent cookies in a text file, one
// Set-Cookie line per cookie, rewritten whole after every change.
class KNetWorkCookies : public QNetworkCookieJar
{
    Q_OBJECT
public:
    // Loads filePath when it exists; otherwise creates its folder (the last
    // level only), so that the first save can write the file.
    KNetWorkCookies(QString filePath, QObject* parent = nullptr);

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    // The base jar's handling, then saveCookies().
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override;

    // Writes every persistent cookie that expires after now (or moment);
    // false when the file cannot be written, which leaves the old file as it was.
    bool saveCookies();
    bool saveCookies(const QDateTime& moment);

    QString filePath() const { return m_filePath; }

private:
    QString m_filePath;
};
