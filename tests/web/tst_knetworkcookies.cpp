#include "hptest.h"
#include "ktestserver.h"

#include "web/knetworkcookies.h"
#include "web/kwebpage.h"
#include "web/kwebview.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWebFrame>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QDateTime saveMoment(QDate(2030, 6, 1), QTime(12, 0, 0), Qt::UTC);
const QUrl cookieSite(QStringLiteral("http://homepage.test/"));

// One line of cookie.dat; an invalid expiry makes a session cookie.
QByteArray line(const QByteArray& name, const QDateTime& expiry = QDateTime(), const QByteArray& end = "\n")
{
    QNetworkCookie cookie(name, "v-" + name);
    cookie.setDomain(QStringLiteral("homepage.test"));
    cookie.setPath(QStringLiteral("/"));
    if (expiry.isValid())
        cookie.setExpirationDate(expiry);
    return cookie.toRawForm(QNetworkCookie::Full) + end;
}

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

int fileMode(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

void expectSaveFailures(int count)
{
    for (int i = 0; i < count; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^cannot write ")));
}

// One visit of the homepage with a new page and jar, as a new tab makes them.
bool visit(const QString& cookieFile, const QUrl& home)
{
    KWebView view;
    auto* page = new KWebPage(&view);
    page->setHomeUrl(home.toString());
    QNetworkAccessManager* manager = page->networkAccessManager();
    manager->setCookieJar(new KNetWorkCookies(cookieFile, manager));
    view.setPage(page);
    view.show();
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
    void failedSaveKeepsOldFile();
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
    const QDateTime before = saveMoment.addSecs(-1);
    const QDateTime after = saveMoment.addSecs(1);
    QTest::newRow("expires-after-moment") << line("a", after) << line("a", after);
    QTest::newRow("expires-at-moment") << line("a", saveMoment) << QByteArray();
    QTest::newRow("expired-before-moment") << line("a", before) << QByteArray();
    QTest::newRow("session") << line("s") << QByteArray();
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
    if (hptest::isChild()) {
        QVERIFY(visit(qEnvironmentVariable("HP_COOKIE_FILE"), QUrl(qEnvironmentVariable("HP_HOME_URL"))));
        return;
    }

    KTestServer server;
    server.setReply("/home", KTestServer::Reply::content("<p>home</p>", "text/html")
                                 .header("Set-Cookie", "keep=1; Max-Age=3600; Path=/")
                                 .header("Set-Cookie", "session=1; Path=/"));
    QVERIFY(server.start());
    const QUrl home = server.url("/home");
    // The user data folder exists; the homepage folder below it not yet.
    QTemporaryDir userData(hptest::rootDir() + QStringLiteral("/data-XXXXXX"));
    const QString path = userData.filePath("homepage/cookie.dat");

    QVERIFY(visit(path, home));
    QVERIFY(!server.lastRequest("/home").hasHeader("Cookie"));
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
    QCOMPARE(server.requestCount("/home"), 2);
    QCOMPARE(server.lastRequest("/home").header("Cookie"), QByteArray("keep=1"));
}

void tst_KNetWorkCookies::missingFolderCreated()
{
    QTemporaryDir userData(hptest::rootDir() + QStringLiteral("/data-XXXXXX"));
    const QString folder = userData.filePath("homepage");
    const QString path = folder + QStringLiteral("/cookie.dat");

    KNetWorkCookies jar(path);
    QVERIFY(QFileInfo(folder).isDir());
    QVERIFY(!QFileInfo::exists(path));
    QVERIFY(jar.setCookiesFromUrl(persistentCookie("a"), cookieSite));
    QVERIFY(hptest::readFile(path).startsWith("a=v-a;"));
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
    QCOMPARE(fileMode(path), 0600);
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

    KNetWorkCookies jar(path);
    QVERIFY(sent(jar).isEmpty());
    expectSaveFailures(2);
    QVERIFY(jar.setCookiesFromUrl(persistentCookie("a"), cookieSite));
    QVERIFY(!jar.saveCookies());
    QCOMPARE(sent(jar), QStringList{"a=v-a"});
    QCOMPARE(QFileInfo(path).isDir(), fileIsFolder);
    QCOMPARE(QFileInfo(path).isFile(), false);
    QCOMPARE(hptest::readFile(dir.filePath("plain.txt")), QByteArray("a regular file"));
}

// A file size limit stands in for a full disk: the save's writes fail part way.
void tst_KNetWorkCookies::failedSaveKeepsOldFile()
{
    QTemporaryDir dir(hptest::rootDir() + QStringLiteral("/cookies-XXXXXX"));
    const QString path = dir.filePath("cookie.dat");
    const QByteArray old = line("login", QDateTime::currentDateTimeUtc().addYears(1));
    QVERIFY(hptest::writeFile(path, old));

    KNetWorkCookies jar(path);
    QList<QNetworkCookie> many;
    for (int i = 0; i < 200; ++i) {
        QNetworkCookie cookie("c" + QByteArray::number(i), QByteArray(100, 'x'));
        cookie.setExpirationDate(QDateTime::currentDateTimeUtc().addDays(1));
        many << cookie;
    }

    rlimit saved;
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit small = saved;
    small.rlim_cur = 4096;
    expectSaveFailures(2);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool accepted = jar.setCookiesFromUrl(many, cookieSite);
    const bool savedOk = jar.saveCookies();
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(accepted);
    QVERIFY(!savedOk);
    QCOMPARE(hptest::readFile(path), old);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"cookie.dat"});
    QCOMPARE(sent(jar).size(), 201);
}

HP_TEST_MAIN(tst_KNetWorkCookies)
#include "tst_knetworkcookies.moc"
