/*
 * Holds cookies in memory through the base jar, limits their size and number, and mirrors the
 * persistent ones to a file. The constructor loads the file under the same limits that
 * setCookiesFromUrl applies later. Each setCookiesFromUrl call sets m_unsaved and makes sure the
 * timer runs, whose timeout saves; flush writes early, at application quit and on destruction. The
 * order of the list stands for the age of the cookies, so loading, trimming and saving all
 * preserve it.
 */
#include "web/knetworkcookies.h"

#include "web/weblog.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkCookie>
#include <QSaveFile>

#include <algorithm>
#include <utility>

namespace {

bool fits(const QNetworkCookie& cookie)
{
    // The full raw form is measured, so attributes such as path and domain count towards the
    // limit.
    return cookie.toRawForm(QNetworkCookie::Full).size() <= KNetWorkCookies::maxCookieBytes;
}

QString hostOf(const QNetworkCookie& cookie)
{
    QString host = cookie.domain().toLower();
    // ".example.com" and "example.com" thus share one per-host count.
    if (host.startsWith(QLatin1Char('.')))
        host.remove(0, 1);
    return host;
}

} // namespace

KNetWorkCookies::KNetWorkCookies(QString filePath, QObject* parent)
    : QNetworkCookieJar(parent)
    , m_filePath(std::move(filePath))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveCookies(); });
    // The timer needs a running event loop, so a pending change is saved before the application's
    // loop ends.
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { flush(); });

    QFile file(m_filePath);
    if (file.exists() && file.open(QIODevice::ReadOnly)) {
        QList<QNetworkCookie> cookies;
        for (;;) {
            const QByteArray line = file.readLine();
            // readLine keeps the line break, so a blank line is not empty here; an empty result
            // means the end of the file or a read error.
            if (line.isEmpty())
                break;
            for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(line)) {
                if (fits(cookie))
                    cookies << cookie;
            }
        }
        // The file lists the cookies in the order they were set.
        setAllCookies(withinBounds(cookies));
    } else if (!QFileInfo::exists(m_filePath)) {
        QDir().mkdir(QFileInfo(m_filePath).absolutePath());
    }
}

KNetWorkCookies::~KNetWorkCookies()
{
    flush();
}

QList<QNetworkCookie> KNetWorkCookies::cookiesForUrl(const QUrl& url) const
{
    return QNetworkCookieJar::cookiesForUrl(url);
}

bool KNetWorkCookies::setCookiesFromUrl(const QList<QNetworkCookie>& cookieList, const QUrl& url)
{
    QList<QNetworkCookie> fitting;
    for (const QNetworkCookie& cookie : cookieList) {
        if (fits(cookie))
            fitting << cookie;
        else
            qCDebug(lcWeb, "refused a cookie of more than %d bytes from %s", maxCookieBytes, qPrintable(url.host()));
    }
    // The base jar appends a new or replaced cookie at the end of its list.
    const bool accepted = QNetworkCookieJar::setCookiesFromUrl(fitting, url);
    if (accepted) {
        const QList<QNetworkCookie> all = allCookies();
        const QList<QNetworkCookie> kept = withinBounds(all);
        if (kept.size() != all.size())
            setAllCookies(kept);
    }
    m_unsaved = true;
    // A running timer is not restarted, so steady changes cannot keep postponing the save: changes
    // at 0 and 900 ms are both written at about 1000 ms.
    if (!m_saveTimer.isActive())
        m_saveTimer.start();
    return accepted;
}

QList<QNetworkCookie> KNetWorkCookies::withinBounds(const QList<QNetworkCookie>& cookies)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QHash<QString, int> perHost;
    int total = 0;
    QList<QNetworkCookie> kept;
    // Walking back from the newest cookie gives recent ones the places first. With 181 live
    // cookies for one host, the one at index 0 meets a count of 180 and is dropped.
    for (int i = cookies.size() - 1; i >= 0; --i) {
        const QNetworkCookie& cookie = cookies.at(i);
        // An expired cookie is never sent again; it takes no room.
        if (!cookie.isSessionCookie() && cookie.expirationDate() <= now)
            continue;
        int& count = perHost[hostOf(cookie)];
        if (count >= maxCookiesPerHost || total >= maxCookies)
            continue;
        ++count;
        ++total;
        kept << cookie;
    }
    // kept was filled newest first; reversing it restores the oldest-first order that the next
    // call relies on.
    std::reverse(kept.begin(), kept.end());
    return kept;
}

bool KNetWorkCookies::flush()
{
    return !m_unsaved || saveCookies();
}

bool KNetWorkCookies::saveCookies()
{
    return saveCookies(QDateTime::currentDateTimeUtc());
}

bool KNetWorkCookies::saveCookies(const QDateTime& moment)
{
    // A direct save also cancels the scheduled one. If writing fails, m_unsaved stays true and a
    // later flush tries again.
    m_saveTimer.stop();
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
    // commit also fails if an earlier write did, so the write results need no check of their own.
    if (!file.commit()) {
        qCWarning(lcWeb, "cannot write %s: %s", qPrintable(m_filePath), qPrintable(file.errorString()));
        return false;
    }
    m_unsaved = false;
    return true;
}
