#include "hptest.h"
#include "ktestserver.h"
#include "kwritefault.h"

#include "plugin/khomepage.h"
#include "web/knetworkcookies.h"
#include "web/kwebpage.h"
#include "web/kwebview.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebFrame>

#include <memory>
#include <sys/stat.h>

namespace {

// Handed to saveCookies() as the current time, so the expiry rows do not depend on the day the
// tests run.
const QDateTime saveMoment(QDate(2030, 6, 1), QTime(12, 0, 0), Qt::UTC);
const QUrl cookieSite(QStringLiteral("http://homepage.test/"));

// One line of cookie.dat; an invalid expiry makes a session cookie.
QByteArray line(const QByteArray& name, const QDateTime& expiry = QDateTime(), const QByteArray& end = "\n")
{
    // The value repeats the name, so a cookie a is expected back as a=v-a. The domain matches the
    // host of cookieSite; a loaded line has no URL from which the jar could take it.
    QNetworkCookie cookie(name, "v-" + name);
    cookie.setDomain(QStringLiteral("homepage.test"));
    cookie.setPath(QStringLiteral("/"));
    if (expiry.isValid())
        cookie.setExpirationDate(expiry);
    return cookie.toRawForm(QNetworkCookie::Full) + end;
}

QStringList names(const QList<QNetworkCookie>& cookies)
{
    QStringList result;
    for (const QNetworkCookie& cookie : cookies)
        result << QString::fromLatin1(cookie.name());
    return result;
}

// The jar's cookies in its own order, from the least recently set.
class JarContent : public KNetWorkCookies
{
public:
    using KNetWorkCookies::KNetWorkCookies;
    using KNetWorkCookies::allCookies;
};

// Sets count persistent cookies "<prefix><i>" for host, in responses of up to 150.
void setMany(KNetWorkCookies& jar, const QString& host, const QByteArray& prefix, int count)
{
    const QUrl url(QStringLiteral("http://%1/").arg(host));
    // A count of 200 makes one response with 0 to 149 and a second with 150 to 199. The cookies
    // name no domain or path and take them from url.
    for (int first = 0; first < count; first += 150) {
        QList<QNetworkCookie> response;
        for (int i = first; i < qMin(count, first + 150); ++i) {
            QNetworkCookie cookie(prefix + QByteArray::number(i), "v");
            cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
            response << cookie;
        }
        jar.setCookiesFromUrl(response, url);
    }
}

// A save that puts a new file in place of the old one changes the inode, which
// savedLaterInOneWrite() uses to detect writes. Writing into the existing file would keep the
// number and go unnoticed. A failed stat gives 0.
qulonglong inode(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? qulonglong(st.st_ino) : 0;
}

// cookiesForUrl() applies the rules for sending, so expired cookies and those of other hosts are
// missing here although the jar may still hold them.
QStringList sent(const KNetWorkCookies& jar, const QUrl& url = cookieSite)
{
    QStringList result;
    for (const QNetworkCookie& cookie : jar.cookiesForUrl(url))
        result << QString::fromLatin1(cookie.toRawForm(QNetworkCookie::NameAndValueOnly));
    return result;
}

QList<QNetworkCookie> persistentCookie(const QByteArray& name)
{
    QNetworkCookie cookie(name, "v-" + name);
    cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    return {cookie};
}

// The mask removes the file type: a regular file's 0100600 becomes 0600. A file that does not
// exist gives -1, which cannot be a mode.
int fileMode(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// What this process has read from files so far (/proc/self/io).
qint64 readBytes()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& l : io.readAll().split('\n')) {
        if (l.startsWith("rchar:"))
            return l.mid(6).trimmed().toLongLong();
    }
    return -1;
}

// One ignoreMessage() call stands for one message, and Qt Test fails the function if an announced
// message does not come. The count is therefore a check of its own, and it must be announced
// before the save.
void expectSaveFailures(int count)
{
    for (int i = 0; i < count; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot write ")));
}

// One visit of the homepage with a new page and jar, as a new tab makes them.
bool visit(const QString& cookieFile, const QUrl& home)
{
    // The view is local and owns the page, and the page's manager owns the jar, so the jar is
    // destroyed when the function returns. A save still pending is written at that moment, and
    // callers can read the file directly afterwards.
    KWebView view;
    auto* page = new KWebPage(&view);
    page->setHomeUrl(home.toString());
    QNetworkAccessManager* manager = page->networkAccessManager();
    manager->setCookieJar(new KNetWorkCookies(cookieFile, manager));
    view.setPage(page);
    view.show();
    // Watching starts before load(), so a quick answer is not missed. The result is read after the
    // wait has succeeded, because first() must not be called on an empty spy.
    QSignalSpy finished(&view, &QWebView::loadFinished);
    view.load(home);
    return hptest::waitForSignal(finished) && finished.first().first().toBool();
}

} // namespace

class tst_KNetWorkCookies : public QObject
{
    Q_OBJECT
private slots:
    void loadsLines_data();
    void loadsLines();
    void savesLivePersistentCookies_data();
    void savesLivePersistentCookies();
    void persistentCookieSentAgain_data();
    void persistentCookieSentAgain();
    void missingFolderCreated();
    void fileIsOwnerOnly_data();
    void fileIsOwnerOnly();
    void unwritablePathFailsCleanly_data();
    void unwritablePathFailsCleanly();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
    void oversizedFile_data();
    void oversizedFile();
    void bounds_data();
    void bounds();
    void oversizeCookies_data();
    void oversizeCookies();
    void replacedCookieCountsAsNewest();
    void savedLaterInOneWrite();
    void closedTabSavedForTheNext();
};

void tst_KNetWorkCookies::loadsLines_data()
{
    const QDateTime later = QDateTime::currentDateTimeUtc().addYears(1);
    const QDateTime earlier = QDateTime::currentDateTimeUtc().addYears(-1);
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("expected");
    const QStringList ab = {"a=v-a", "b=v-b"};
    QTest::newRow("lf") << line("a", later) + line("b", later) << ab;
    QTest::newRow("crlf") << line("a", later, "\r\n") + line("b", later, "\r\n") << ab;
    QTest::newRow("mixed-line-ends") << line("a", later, "\r\n") + line("b", later) << ab;
    QTest::newRow("no-final-line-end") << line("a", later) + line("b", later, "") << ab;
    QTest::newRow("empty-lines") << "\n\r\n" + line("a", later) + "\n\n" + line("b", later) + "\r\n" << ab;
    QTest::newRow("garbage-lines") << "garbage\n;;;\n" + line("a", later) + "\x01\x02\xff\n" + line("b", later)
                                   << ab;
    // Loaded, but the jar does not send an expired cookie.
    QTest::newRow("expired-line") << line("a", later) + line("old", earlier) + line("b", later) << ab;
    QTest::newRow("session-line") << line("s") << QStringList{"s=v-s"};
    QTest::newRow("empty-file") << QByteArray() << QStringList();
}

void tst_KNetWorkCookies::loadsLines()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, expected);
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    const QString path = dir.filePath("cookie.dat");
    QVERIFY(hptest::writeFile(path, content));

    KNetWorkCookies jar(path);
    QCOMPARE(sent(jar), expected);
}

void tst_KNetWorkCookies::savesLivePersistentCookies_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("saved");
    // One second to either side of the moment. Together with the row at the moment itself this
    // pins the limit: a cookie that expires exactly then is already dropped.
    const QDateTime before = saveMoment.addSecs(-1);
    const QDateTime after = saveMoment.addSecs(1);
    QTest::newRow("expires-after-moment") << line("a", after) << line("a", after);
    QTest::newRow("expires-at-moment") << line("a", saveMoment) << QByteArray();
    QTest::newRow("expired-before-moment") << line("a", before) << QByteArray();
    QTest::newRow("session") << line("s") << QByteArray();
    // Of z, s, m, a and x, z and a remain, in file order and not sorted by name or expiry.
    QTest::newRow("mixed-in-order")
        << line("z", after) + line("s") + line("m", saveMoment) + line("a", after.addYears(2)) + line("x", before)
        << line("z", after) + line("a", after.addYears(2));
}

void tst_KNetWorkCookies::savesLivePersistentCookies()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, saved);
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    const QString path = dir.filePath("cookie.dat");
    QVERIFY(hptest::writeFile(path, content));

    KNetWorkCookies jar(path);
    QVERIFY(jar.saveCookies(saveMoment));
    QCOMPARE(hptest::readFile(path), saved);
}

void tst_KNetWorkCookies::persistentCookieSentAgain_data()
{
    QTest::addColumn<bool>("restart");
    QTest::newRow("new-tab") << false;
    QTest::newRow("restart") << true;
}

void tst_KNetWorkCookies::persistentCookieSentAgain()
{
    QFETCH(bool, restart);
    // In the restart row the child runs this same function for the second visit. It takes file and
    // address from its environment and returns before it would start a server, since the parent's
    // server has to answer and count the request.
    if (hptest::isChild()) {
        QVERIFY(visit(qEnvironmentVariable("HP_COOKIE_FILE"), QUrl(qEnvironmentVariable("HP_HOME_URL"))));
        return;
    }

    KTestServer server;
    // keep has a Max-Age and is persistent; session has neither Max-Age nor Expires and must end
    // with its jar.
    server.setReply("/home", KTestServer::Reply::content("<p>home</p>", "text/html")
                                 .header("Set-Cookie", "keep=1; Max-Age=3600; Path=/")
                                 .header("Set-Cookie", "session=1; Path=/"));
    QVERIFY(server.start());
    const QUrl home = server.url("/home");
    // The user data folder exists; the homepage folder below it not yet.
    QTemporaryDir userData(hptest::rootDir() + QStringLiteral("/data-XXXXXX"));
    const QString path = userData.filePath("homepage/cookie.dat");

    QVERIFY(visit(path, home));
    QCOMPARE(server.lastRequest("/home").header("Cookie"), QByteArray());
    const QByteArray file = hptest::readFile(path);
    QVERIFY2(file.startsWith("keep=1;") && !file.contains("session="), file.constData());

    if (restart) {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HP_COOKIE_FILE"), path);
        env.insert(QStringLiteral("HP_HOME_URL"), home.toString());
        QVERIFY(hptest::runInChild(env));
    } else {
        QVERIFY(visit(path, home));
    }
    // Two requests show that the second visit reached the server and was not answered from a
    // cache, so the header compared next belongs to it.
    QCOMPARE(server.requestCount("/home"), 2);
    QCOMPARE(server.lastRequest("/home").header("Cookie"), QByteArray("keep=1"));
}

void tst_KNetWorkCookies::missingFolderCreated()
{
    QTemporaryDir userData(hptest::rootDir() + QStringLiteral("/data-XXXXXX"));
    const QString folder = userData.filePath("homepage");
    const QString path = folder + QStringLiteral("/cookie.dat");

    KNetWorkCookies jar(path);
    // The constructor creates the folder but no file; that waits for the first save.
    QVERIFY2(QFileInfo(folder).isDir(), qPrintable(folder));
    QVERIFY2(!QFileInfo::exists(path), qPrintable(path));
    QVERIFY(jar.setCookiesFromUrl(persistentCookie("a"), cookieSite));
    QTRY_VERIFY2(hptest::readFile(path).startsWith("a=v-a;"), hptest::readFile(path).constData());
}

void tst_KNetWorkCookies::fileIsOwnerOnly_data()
{
    QTest::addColumn<int>("modeBefore"); // -1: no file yet
    QTest::newRow("new-file") << -1;
    QTest::newRow("existing-0644") << 0644;
    QTest::newRow("existing-0666") << 0666;
}

void tst_KNetWorkCookies::fileIsOwnerOnly()
{
    QFETCH(int, modeBefore);
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    const QString path = dir.filePath("cookie.dat");
    if (modeBefore >= 0) {
        QVERIFY(hptest::writeFile(path, QByteArray()));
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(modeBefore)) == 0);
        QCOMPARE(fileMode(path), modeBefore);
    }

    KNetWorkCookies jar(path);
    QVERIFY(jar.setCookiesFromUrl(persistentCookie("a"), cookieSite));
    // Polled because the save is delayed. The content is read right after without waiting, so the
    // file must not show its final mode before it is complete.
    QTRY_COMPARE(fileMode(path), 0600);
    QVERIFY2(hptest::readFile(path).startsWith("a=v-a;"), hptest::readFile(path).constData());
}

void tst_KNetWorkCookies::unwritablePathFailsCleanly_data()
{
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("fileIsFolder");
    QTest::newRow("below-regular-file") << "plain.txt/homepage/cookie.dat" << false;
    // Only the last folder level is created.
    QTest::newRow("two-levels-missing") << "missing/homepage/cookie.dat" << false;
    QTest::newRow("folder-at-file-path") << "homepage/cookie.dat" << true;
}

void tst_KNetWorkCookies::unwritablePathFailsCleanly()
{
    QFETCH(QString, relativePath);
    QFETCH(bool, fileIsFolder);
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    QVERIFY(hptest::writeFile(dir.filePath("plain.txt"), "a regular file"));
    const QString path = dir.filePath(relativePath);
    if (fileIsFolder)
        QVERIFY(QDir().mkpath(path));

    // Declared after dir and so destroyed before it: the jar's last attempt to save, the second
    // announced failure, happens while the temporary folder still exists.
    KNetWorkCookies jar(path);
    QCOMPARE(sent(jar), QStringList());
    // The explicit save, and the one the jar still owes when it goes.
    expectSaveFailures(2);
    // A path that cannot be written must not affect the page: the cookie is accepted and still
    // sent, and what was at the path stays as it was.
    QVERIFY(jar.setCookiesFromUrl(persistentCookie("a"), cookieSite));
    QVERIFY(!jar.saveCookies());
    QCOMPARE(sent(jar), QStringList{"a=v-a"});
    QCOMPARE(QFileInfo(path).isDir(), fileIsFolder);
    QCOMPARE(QFileInfo(path).isFile(), false);
    QCOMPARE(hptest::readFile(dir.filePath("plain.txt")), QByteArray("a regular file"));
}

void tst_KNetWorkCookies::failedSaveKeepsOldFile_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("file-size-limit") << "file-size-limit";
    QTest::newRow("full-disk") << "full-disk";
}

// The save's writes fail part way: the user stays logged in.
void tst_KNetWorkCookies::failedSaveKeepsOldFile()
{
    QFETCH(QString, fault);
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    KWriteFault writes(fault, dir.filePath("homepage"));
    if (!writes.available())
        QSKIP(qPrintable(writes.why()));
    const QString folder = writes.folder();
    const QString path = folder + QStringLiteral("/cookie.dat");
    const QByteArray old = line("login", QDateTime::currentDateTimeUtc().addYears(1));
    QVERIFY(hptest::writeFile(path, old));

    KNetWorkCookies jar(path);
    QList<QNetworkCookie> many;
    for (int i = 0; i < 150; ++i) {
        QNetworkCookie cookie("c" + QByteArray::number(i), QByteArray(100, 'x'));
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        many << cookie;
    }
    const bool accepted = jar.setCookiesFromUrl(many, cookieSite);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot write .*cookie.dat: ")
                                                          + QRegularExpression::escape(writes.reason())
                                                          + QLatin1Char('$')));
    QVERIFY(writes.begin());
    const bool savedOk = jar.saveCookies();
    writes.end();

    QVERIFY(accepted);
    QVERIFY(!savedOk);
    QCOMPARE(hptest::readFile(path), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"cookie.dat"});
    QCOMPARE(sent(jar).size(), 151);
    // Saved once the disk takes it again.
    QVERIFY(jar.flush());
    QCOMPARE(hptest::readFile(path).count('\n'), 151);
}

void tst_KNetWorkCookies::oversizedFile_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<int>("expected");     // cookies in the jar
    QTest::addColumn<qint64>("maxReadKiB"); // what loading may read of the file
    // 20 MiB of valid lines, a few per host: the newest 3000 fill the jar
    // after a few hundred KiB of the file's end.
    QTest::newRow("20-mib-of-lines") << "lines" << KNetWorkCookies::maxCookies << qint64(1024);
    // One line of 30 MiB before the newest cookies: passed over unparsed.
    QTest::newRow("huge-line-then-cookies") << "huge-then-cookies" << 10 << qint64(16 * 1024 + 512);
    // The cookies lie beyond the 16 MiB that are read.
    QTest::newRow("cookies-then-huge-line") << "cookies-then-huge" << 0 << qint64(16 * 1024 + 512);
}

// A file far larger than any jar: loading reads a bounded end of it and
// holds the capped jar; the file stays as it is until a save replaces it.
void tst_KNetWorkCookies::oversizedFile()
{
    QFETCH(QString, shape);
    QFETCH(int, expected);
    QFETCH(qint64, maxReadKiB);
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    const QString path = dir.filePath("cookie.dat");
    const QDateTime expiry = QDateTime::currentDateTimeUtc().addDays(30);
    QStringList newest;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        const auto write = [&](int from, int to) {
            QByteArray block;
            for (int i = from; i < to; ++i) {
                QNetworkCookie cookie("c" + QByteArray::number(i), "value");
                cookie.setDomain(QStringLiteral("h%1.test").arg(i % 5000));
                cookie.setPath(QStringLiteral("/"));
                cookie.setExpirationDate(expiry);
                block += cookie.toRawForm(QNetworkCookie::Full) + '\n';
            }
            return file.write(block) == block.size();
        };
        const QByteArray huge(30 << 20, 'x');
        if (shape == QLatin1String("lines")) {
            for (int i = 0; file.size() < (20 << 20); i += 10000)
                QVERIFY(write(i, i + 10000));
        } else if (shape == QLatin1String("huge-then-cookies")) {
            QVERIFY(file.write(huge + '\n') == huge.size() + 1);
            QVERIFY(write(0, 10));
        } else {
            QVERIFY(write(0, 10));
            QVERIFY(file.write(huge + '\n') == huge.size() + 1);
        }
    }
    const QByteArray md5 = hptest::fileMd5Hex(path);

    const qint64 readBefore = readBytes();
    const qint64 rssBefore = hptest::processStatusKiB("VmRSS:");
    QVERIFY(hptest::resetPeakMemory());
    std::unique_ptr<JarContent> jar = std::make_unique<JarContent>(path);
    const qint64 growthKiB = hptest::processStatusKiB("VmHWM:") - rssBefore;
    const qint64 readKiB = (readBytes() - readBefore) / 1024;

    const QList<QNetworkCookie> cookies = jar->allCookies();
    QCOMPARE(cookies.size(), expected);
    if (shape == QLatin1String("lines")) {
        // The newest of the file, in the order they were set.
        const int last = cookies.last().name().mid(1).toInt();
        QCOMPARE(cookies.first().name(), "c" + QByteArray::number(last - expected + 1));
    }
    QVERIFY2(readKiB <= maxReadKiB, qPrintable(QStringLiteral("read %1 KiB of the file").arg(readKiB)));
    QVERIFY2(growthKiB < 64 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(growthKiB)));
    QCOMPARE(hptest::fileMd5Hex(path), md5);

    QVERIFY(jar->saveCookies());
    QCOMPARE(hptest::readFile(path).count('\n'), expected);
}

void tst_KNetWorkCookies::bounds_data()
{
    QTest::addColumn<int>("hosts");
    QTest::addColumn<int>("each");
    QTest::addColumn<bool>("fromFile"); // the cookies are in the file already, in the order set
    QTest::addColumn<QVector<int>>("kept"); // per host, the newest that stay

    QTest::newRow("host-at-bound") << 1 << 180 << false << QVector<int>{180};
    QTest::newRow("host-over-bound") << 1 << 200 << false << QVector<int>{180};
    QTest::newRow("others-unaffected") << 2 << 200 << false << QVector<int>{180, 180};
    QTest::newRow("total-at-bound") << 25 << 120 << false << QVector<int>(25, 120);
    // 20 × 160 = 3200 cookies are 200 more than the 3000 of the row above (25 × 120), which fit
    // exactly. The oldest go first: the whole 160 of host 0 and 40 of host 1, which keeps 120.
    QVector<int> over(20, 160);
    over[0] = 0;
    over[1] = 120;
    QTest::newRow("total-over-bound") << 20 << 160 << false << over;
    QTest::newRow("file-over-host-bound") << 1 << 400 << true << QVector<int>{180};
    QTest::newRow("file-over-total-bound") << 20 << 160 << true << over;
}

void tst_KNetWorkCookies::bounds()
{
    QFETCH(int, hosts);
    QFETCH(int, each);
    QFETCH(bool, fromFile);
    QFETCH(QVector<int>, kept);
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    const QString path = dir.filePath("cookie.dat");
    const auto host = [](int h) { return QStringLiteral("h%1.test").arg(h); };
    const auto prefix = [](int h) { return "h" + QByteArray::number(h) + "-"; };

    if (fromFile) {
        QByteArray file;
        // Written host by host with the oldest first, as setMany() would have set them, so the
        // same expectation fits both ways.
        for (int h = 0; h < hosts; ++h) {
            for (int i = 0; i < each; ++i) {
                QNetworkCookie cookie(prefix(h) + QByteArray::number(i), "v");
                cookie.setDomain(host(h));
                cookie.setPath(QStringLiteral("/"));
                cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
                file += cookie.toRawForm(QNetworkCookie::Full) + '\n';
            }
        }
        QVERIFY(hptest::writeFile(path, file));
    }
    JarContent jar(path);
    if (!fromFile) {
        for (int h = 0; h < hosts; ++h)
            setMany(jar, host(h), prefix(h), each);
    }

    QStringList expected;
    for (int h = 0; h < hosts; ++h) {
        // With 200 set and 180 kept the expected numbers run from 20 to 199; with 0 kept the loop
        // adds nothing for that host.
        for (int i = each - kept.at(h); i < each; ++i)
            expected << QString::fromLatin1(prefix(h) + QByteArray::number(i));
    }
    // Compared before a save, so for the file rows this shows that the bounds are applied on
    // loading already.
    QCOMPARE(names(jar.allCookies()), expected);

    // What is saved comes back in the same order.
    QVERIFY(jar.saveCookies());
    QCOMPARE(hptest::readFile(path).count('\n'), expected.size());
    JarContent again(path);
    QCOMPARE(names(again.allCookies()), expected);
}

void tst_KNetWorkCookies::oversizeCookies_data()
{
    QTest::addColumn<int>("bytes"); // the cookie's whole Set-Cookie form
    QTest::addColumn<bool>("persistent");
    QTest::addColumn<bool>("fromFile");
    QTest::addColumn<bool>("kept");
    QTest::newRow("at-bound") << 4096 << true << false << true;
    QTest::newRow("over-bound") << 4097 << true << false << false;
    QTest::newRow("session-over-bound") << 4097 << false << false << false;
    QTest::newRow("file-at-bound") << 4096 << true << true << true;
    QTest::newRow("file-over-bound") << 4097 << true << true << false;
}

void tst_KNetWorkCookies::oversizeCookies()
{
    QFETCH(int, bytes);
    QFETCH(bool, persistent);
    QFETCH(bool, fromFile);
    QFETCH(bool, kept);
    QNetworkCookie big("big", "");
    // In a response the domain comes from the URL, but a line in the file has to name it. It is
    // set before the size is measured, so that it counts.
    if (fromFile)
        big.setDomain(QStringLiteral("homepage.test"));
    if (persistent)
        big.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    // The value is empty up to here, so the size of the form is pure overhead and the padding
    // fills the rest. With an overhead of 60, for instance, 4096 needs 4036 bytes of x.
    big.setValue(QByteArray(bytes - big.toRawForm(QNetworkCookie::Full).size(), 'x'));
    QCOMPARE(big.toRawForm(QNetworkCookie::Full).size(), bytes);

    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    const QString path = dir.filePath("cookie.dat");
    const QDateTime later = QDateTime::currentDateTimeUtc().addYears(1);
    if (fromFile)
        QVERIFY(hptest::writeFile(path, line("a", later) + big.toRawForm(QNetworkCookie::Full) + "\n" + line("b", later)));
    KNetWorkCookies jar(path);
    if (!fromFile)
        jar.setCookiesFromUrl({big, persistentCookie("a").first()}, cookieSite);

    QCOMPARE(names(jar.cookiesForUrl(cookieSite)).contains(QStringLiteral("big")), kept);
    QVERIFY2(sent(jar).contains(QStringLiteral("a=v-a")), "the cookie beside it was lost");
}

// Setting a cookie again makes it the newest: the bound then takes the next oldest.
void tst_KNetWorkCookies::replacedCookieCountsAsNewest()
{
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    JarContent jar(dir.filePath("cookie.dat"));
    setMany(jar, QStringLiteral("homepage.test"), "c", KNetWorkCookies::maxCookiesPerHost);
    QNetworkCookie again("c0", "new");
    again.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(30));
    // Replaces c0 without adding to the count, which makes c1 the oldest. d0 then exceeds the
    // bound by one and pushes c1 out.
    QVERIFY(jar.setCookiesFromUrl({again}, cookieSite));
    setMany(jar, QStringLiteral("homepage.test"), "d", 1);

    const QStringList all = names(jar.allCookies());
    QCOMPARE(all.size(), KNetWorkCookies::maxCookiesPerHost);
    QVERIFY2(!all.contains(QStringLiteral("c1")), "the oldest cookie stayed");
    QCOMPARE(all.mid(all.size() - 2), (QStringList{"c0", "d0"}));
    QVERIFY2(sent(jar).contains(QStringLiteral("c0=new")), qPrintable(sent(jar).join(QLatin1Char(' '))));
}

// A burst of responses is written once, after the burst, and never inside a response.
void tst_KNetWorkCookies::savedLaterInOneWrite()
{
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    const QString path = dir.filePath("cookie.dat");
    KNetWorkCookies jar(path);
    // The loop does not return to the event loop, so a delayed save cannot run in between; a file
    // found after it would have been written inside setCookiesFromUrl().
    for (int i = 0; i < 100; ++i)
        QVERIFY(jar.setCookiesFromUrl(persistentCookie("c" + QByteArray::number(i)), cookieSite));
    QVERIFY2(!QFileInfo::exists(path), "a response waited for the disk");
    QVERIFY(jar.hasUnsavedChanges());

    QTRY_COMPARE(hptest::readFile(path).count('\n'), 100);
    QVERIFY(!jar.hasUnsavedChanges());
    const qulonglong written = inode(path);
    // Twice the delay is enough for a second save to show itself, had one been scheduled.
    QTest::qWait(2 * KNetWorkCookies::saveDelayMs);
    QCOMPARE(inode(path), written);

    // flush() writes at once what is pending, and nothing when nothing is.
    QVERIFY(jar.setCookiesFromUrl(persistentCookie("late"), cookieSite));
    QVERIFY(jar.flush());
    // The 100 of the burst and late. Read without polling, since flush() has to be done when it
    // returns.
    QCOMPARE(hptest::readFile(path).count('\n'), 101);
    const qulonglong flushed = inode(path);
    QVERIFY(jar.flush());
    QCOMPARE(inode(path), flushed);
}

// Closing the tab and opening it again at once: the new tab's jar reads the
// file before the old one is destroyed, so the old one saved on closing.
void tst_KNetWorkCookies::closedTabSavedForTheNext()
{
    HP_RUN_IN_CHILD(QProcessEnvironment());
    KTestServer server;
    server.setReply("/home", KTestServer::Reply::content("<p>home</p>", "text/html")
                                 .header("Set-Cookie", "keep=1; Max-Age=3600; Path=/"));
    QVERIFY(server.start());
    // The homepage address is looked up in the section named after the interface language id, so
    // the test asks the application for it. With 1033 the section is [1033].
    const QString lang = QString::number(KxApplication::instance()->uiLanguageId());
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"),
                              "[" + lang.toUtf8() + "]\nvrd=" + server.base() + "/home\n"));
    std::unique_ptr<KxMainWindow> window(KxApplication::instance()->createMainWindow());
    window->show();

    KHomepage::instance()->showHomepage();
    // The load has begun by now, but its end is reported through the event loop, which does not
    // run before waitForSignal(), so the spy is in time.
    QSignalSpy first(KHomepage::instance()->mainWindow().mainView(), &QWebView::loadFinished);
    QVERIFY(hptest::waitForSignal(first));
    QCOMPARE(server.lastRequest("/home").header("Cookie"), QByteArray());

    KHomepage::instance()->mainWindow().closeWindow();
    // No event loop runs between closing and opening, so a save put off to a timer would come too
    // late for the new jar.
    KHomepage::instance()->showHomepage();
    QSignalSpy second(KHomepage::instance()->mainWindow().mainView(), &QWebView::loadFinished);
    QVERIFY(hptest::waitForSignal(second));
    QCOMPARE(server.requestCount("/home"), 2);
    QCOMPARE(server.lastRequest("/home").header("Cookie"), QByteArray("keep=1"));
    // The tab is closed before the unique_ptr deletes the window, and the window goes before the
    // server, which was declared earlier.
    KHomepage::instance()->mainWindow().closeWindow();
}

HP_TEST_MAIN(tst_KNetWorkCookies)
#include "tst_knetworkcookies.moc"
