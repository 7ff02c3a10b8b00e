#include "web/knetworkcookies.h"

#include "web/weblog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkCookie>
#include <QSaveFile>

#include <utility>

KNetWorkCookies::KNetWorkCookies(QString filePath, QObject* parent)
    : QNetworkCookieJar(parent)
    , m_filePath(std::move(filePath))
{
    QFile file(m_filePath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        QList<QNetworkCookie> cookies;
        for (;;) {
            const QByteArray line = file.readLine();
            if (line.isEmpty())
                break;
            cookies += QNetworkCookie::parseCookies(line);
        }
        setAllCookies(cookies);
    } else if (!QFileInfo::exists(m_filePath)) {
        QDir().mkdir(QFileInfo(m_filePath).absolutePath());
    }
}

QList<QNetworkCookie> KNetWorkCookies::cookiesForUrl(const QUrl& url) const
{
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool KNetWorkCookies::setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url)
{
    const bool accepted = QNetworkCookieJar::setCookiesFromUrl(cookieList, url);
    saveCookies();
    return accepted;
}

bool KNetWorkCookies::saveCookies()
{
    return saveCookies(QDateTime::currentDateTimeUtc());
}

bool KNetWorkCookies::saveCookies(const QDateTime& moment)
{
    const QList<QNetworkCookie> cookies = allCookies();

    // The file holds login cookies: owner only, and replaced whole so that a
    // failed save keeps the previous file.
    QSaveFile file(m_filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qCWarning(lcWeb, "cannot write %s: %s", qPrintable(m_filePath), qPrintable(file.errorString()));
        return false;
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const QNetworkCookie& cookie : cookies) {
        if (!cookie.isSessionCookie() && cookie.expirationDate() > moment)
            file.write(cookie.toRawForm(QNetworkCookie::Full) + '\n');
    }
    if (!file.commit()) {
        qCWarning(lcWeb, "cannot write %s: %s", qPrintable(m_filePath), qPrintable(file.errorString()));
        return false;
    }
    return true;
}
