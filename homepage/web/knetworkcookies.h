#pragma once

#include <QNetworkCookieJar>
#include <QString>
#include <QTimer>

class QDateTime;

// A cookie jar that keeps the persistent cookies in a text file, one
// Set-Cookie line per cookie, rewritten whole. A change is saved a second
// later, together with whatever else changed meanwhile, so that no response
// waits for the disk; flush() and the destructor save what is still pending.
// The jar holds at most 180 cookies per host and 3000 in all, each at most
// 4096 bytes; past a bound the least recently set cookies go first. Of the
// file, only the last 16 MiB are read, newest first, and only until the
// bounds are full.
class KNetWorkCookies : public QNetworkCookieJar
{
    Q_OBJECT
public:
    static constexpr int maxCookiesPerHost = 180;
    static constexpr int maxCookies = 3000;
    static constexpr int maxCookieBytes = 4096;
    static constexpr int saveDelayMs = 1000;
    static constexpr qint64 maxFileBytes = qint64(16) << 20;

    // Loads filePath when it exists; otherwise creates its folder (the last
    // level only), so that the first save can write the file.
    KNetWorkCookies(QString filePath, QObject* parent = nullptr);
    // Saves what is still pending.
    ~KNetWorkCookies() override;

    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    // The base jar's handling of the cookies that fit, then the bounds; the
    // file follows within a second.
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url) override;

    // Writes every persistent cookie that expires after now (or moment);
    // false when the file cannot be written, which leaves the old file as it was.
    bool saveCookies();
    bool saveCookies(const QDateTime& moment);
    // Saves now when a change is still pending; true when nothing is left unsaved.
    bool flush();
    bool hasUnsavedChanges() const { return m_unsaved; }

    QString filePath() const { return m_filePath; }

private:
    // Drops cookies over a bound, oldest first; the list runs from the least
    // recently set to the most recently set cookie.
    static QList<QNetworkCookie> withinBounds(const QList<QNetworkCookie>& cookies);

    QString m_filePath;
    QTimer m_saveTimer;
    bool m_unsaved = false;
};
