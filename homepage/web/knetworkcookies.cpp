#include "web/knetworkcookies.h"

#include "web/weblog.h"

#include "tav/kxsavefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QNetworkCookie>
#include <QSet>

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

// The file is read backwards in blocks of this size.
constexpr qint64 ReadBlock = 256 * 1024;
// No line of a cookie that fits is longer; longer ones are passed over unread.
constexpr int MaxLineBytes = 2 * KNetWorkCookies::maxCookieBytes;

// Takes cookies newest first up to the jar's bounds, as withinBounds would
// keep them; true once the jar is full.
class NewestFirst
{
public:
    bool full() const { return m_kept.size() >= KNetWorkCookies::maxCookies; }
    void add(QByteArray line)
    {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.size() > MaxLineBytes)
            return;
        for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(line)) {
            if (full() || !fits(cookie) || (!cookie.isSessionCookie() && cookie.expirationDate() <= m_now))
                continue;
            // A cookie set again later stands further down; the newer one counts.
            const QString identity = QString::fromLatin1(cookie.name()) + QLatin1Char('\n') + cookie.domain()
                                     + QLatin1Char('\n') + cookie.path();
            int& count = m_perHost[hostOf(cookie)];
            if (count >= KNetWorkCookies::maxCookiesPerHost || m_seen.contains(identity))
                continue;
            m_seen.insert(identity);
            ++count;
            m_kept << cookie;
        }
    }
    // Oldest first, as the jar keeps them.
    QList<QNetworkCookie> cookies() const
    {
        QList<QNetworkCookie> list = m_kept;
        std::reverse(list.begin(), list.end());
        return list;
    }

private:
    const QDateTime m_now = QDateTime::currentDateTimeUtc();
    QList<QNetworkCookie> m_kept;
    QHash<QString, int> m_perHost;
    QSet<QString> m_seen;
};

// The cookies of the file's last maxFileBytes, newest (last) first, read
// only until the bounds are full: a huge file costs no more than that.
QList<QNetworkCookie> readNewest(QFile& file)
{
    NewestFirst taken;
    const qint64 size = file.size();
    const qint64 start = qMax<qint64>(0, size - KNetWorkCookies::maxFileBytes);
    qint64 pos = size;
    QByteArray carry;          // the start of a line whose beginning is not read yet
    bool carryTooLong = false; // that line is longer than any cookie's
    while (pos > start && !taken.full()) {
        const qint64 length = qMin(ReadBlock, pos - start);
        pos -= length;
        if (!file.seek(pos))
            break;
        QByteArray data = file.read(length);
        if (data.size() != length)
            break;
        data += carry;
        int lineEnd = data.size();
        for (int nl = data.lastIndexOf('\n', lineEnd - 1); nl >= 0 && !taken.full();
             nl = lineEnd > 0 ? data.lastIndexOf('\n', lineEnd - 1) : -1) {
            if (!carryTooLong || lineEnd != data.size())
                taken.add(data.mid(nl + 1, lineEnd - nl - 1));
            carryTooLong = false;
            lineEnd = nl;
        }
        carry = data.left(lineEnd);
        if (carry.size() > MaxLineBytes) {
            carry.clear();
            carryTooLong = true;
        }
    }
    // The file's first line; a line cut by the read bound is not one.
    if (pos == 0 && !carryTooLong && !taken.full())
        taken.add(carry);
    return taken.cookies();
}

} // namespace

KNetWorkCookies::KNetWorkCookies(QString filePath, QObject* parent)
    : QNetworkCookieJar(parent)
    , m_filePath(std::move(filePath))
{
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(saveDelayMs);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveCookies(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { flush(); });

    QFile file(m_filePath);
    if (QFileInfo(m_filePath).isFile() && file.open(QIODevice::ReadOnly)) {
        // The file lists the cookies in the order they were set. A longer
        // file than the jar holds stays as it is until the next save.
        setAllCookies(readNewest(file));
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
    m_saveTimer.stop();
    const QList<QNetworkCookie> cookies = allCookies();

    // The file holds login cookies: owner only, and replaced whole so that a
    // failed save keeps the previous file.
    QByteArray content;
    for (const QNetworkCookie& cookie : cookies) {
        if (!cookie.isSessionCookie() && cookie.expirationDate() > moment)
            content += cookie.toRawForm(QNetworkCookie::Full) + '\n';
    }
    KxSaveFile file(m_filePath, KxSaveFile::SyncFolder);
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.save(content)) {
        qCWarning(lcWeb, "cannot write %s: %s", qPrintable(m_filePath), qPrintable(file.errorString()));
        return false;
    }
    m_unsaved = false;
    return true;
}
