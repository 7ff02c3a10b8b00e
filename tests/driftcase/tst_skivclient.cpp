/*
 * Exercises the cloud-account client through the three things visible from outside: its login
 * window, its settings file and its LoginStatusChange() signal. A test creates one or two clients
 * on the same settings file, logs in by typing and clicking or by writing the file directly, and
 * then compares the cached login with what was written. A second client created later shows what
 * was really saved. Because file changes are noticed with a delay, tests either wait for the
 * signal or let 200 ms pass to show that no further one comes.
 */
#include "hptest.h"

#include "driftcase/driftcase.h"
#include "driftcase/kskivclient.h"

#include "kurlrecorder.h"
#include "skivfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibrary>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSignalSpy>
#include <QtTest>

#include <cerrno>
#include <sys/stat.h>

namespace {

using skivtest::settingsPath;
using skivtest::visibleLoginWindow;

// The string form of the signal is looked up at run time. A misspelt signature would still compile
// and give a spy that counts nothing, so the tests expecting a count of 0 depend on others that
// expect 1.
const char* const kLoginChange = SIGNAL(LoginStatusChange());
const char kLoginTarget[] = "logintype:select";

// Gives the permission bits together with setuid, setgid and sticky, without the file type: a
// regular file with st_mode 0100600 answers 0600. The -1 for a failed stat() cannot equal a real
// mode.
int fileMode(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return st.st_mode & 07777;
}

// Logs in through the client's login window, as a user does.
bool loginThroughWindow(KSkivClient* client, const QString& name)
{
    if (client->openWebsite(QLatin1String(kLoginTarget)) != ERRORNO_SUCCESS)
        return false;
    QWidget* window = visibleLoginWindow();
    if (!window)
        return false;
    window->findChild<QLineEdit*>(QStringLiteral("userName"))->setText(name);
    // The click is delivered before mouseClick() returns, so the window's visibility tells the
    // outcome at once. If the login button is disabled the window stays open and the answer is
    // false.
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("login")), Qt::LeftButton);
    return !window->isVisible();
}

QString userName(const KActiveLoginInfoCache& login)
{
    // Text that is not a JSON object gives an empty name here and no error, so a broken userInfo
    // shows up as a failed name comparison.
    return QJsonDocument::fromJson(login.userInfo().toUtf8()).object().value(QLatin1String("name")).toString();
}

// Key and user info go into the file as they are. The caller must already have quoted and escaped
// them for the INI format, as changeFromOutside() does for its JSON text.
QByteArray loginIni(const QByteArray& key, const QByteArray& userInfo)
{
    return "[General]\napppath=/opt/skiv/skivdesk\n\n[login]\nlogined=1\nvrdskey=" + key + "\nuserinfo="
           + userInfo + "\n";
}

// Has the same [General] section as loginIni() but no [login] group, so that swapping one for the
// other changes nothing except the login.
const QByteArray kLoggedOutIni = "[General]\napppath=/opt/skiv/skivdesk\n";

bool replaceFile(const QString& path, const QByteArray& content)
{
    // The new content is written beside the old file, on the same file system, and then renamed
    // over it. Afterwards the path names a different file, which is what distinguishes this writer
    // from one that rewrites in place.
    const QString temp = path + QStringLiteral(".new");
    return hptest::writeFile(temp, content) && ::rename(QFile::encodeName(temp).constData(),
                                                        QFile::encodeName(path).constData())
                                                   == 0;
}

// Globals, because a Qt message handler is a plain function pointer and cannot carry an object
// along.
QStringList g_messages;
QtMessageHandler g_previousHandler = nullptr;
void collectMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    g_messages << text;
    // Passing the message on keeps it in the test log and lets Qt Test's own handler go on
    // working.
    g_previousHandler(type, context, text);
}

} // namespace

class tst_SkivClient : public QObject
{
    Q_OBJECT

    enum Writer { OtherClient, FileInPlace, FileReplaced, FileRemoved };

private slots:
    // Rows start logged out, since a login left in the settings file by an earlier row would be
    // read by the next client.
    void init()
    {
        QFile::remove(settingsPath());
        m_owner.reset(new QObject);
    }
    // Deletes the object that the tests hand to driftcase_create_client(), and its children with
    // it, before the next row removes the settings file.
    void cleanup()
    {
        m_owner.reset();
    }

    void loginWindow()
    {
        KSkivClient* client = driftcase_create_client(m_owner.get());
        QSignalSpy changes(client, kLoginChange);

        QCOMPARE(client->openWebsite(QLatin1String(kLoginTarget)), ERRORNO_SUCCESS);
        QWidget* window = visibleLoginWindow();
        QVERIFY2(window, "no login window shown");
        QVERIFY(!window->isModal());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // A second request while the window is open is answered with its own code, and the window
        // already shown stays the same one.
        QCOMPARE(client->openWebsite(QLatin1String(kLoginTarget)), ERRORNO_LOGIN_WINDOW_OPEN);
        QCOMPARE(visibleLoginWindow(), window);

        auto* login = window->findChild<QPushButton*>(QStringLiteral("login"));
        // A name made of blanks counts as no name, so the button must be disabled.
        window->findChild<QLineEdit*>(QStringLiteral("userName"))->setText(QStringLiteral("   "));
        QVERIFY(!login->isEnabled());

        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cancel")), Qt::LeftButton);
        QVERIFY(!window->isVisible());
        // Cancelling must not leave the client believing that a window is still open; if it did,
        // this call would answer ERRORNO_LOGIN_WINDOW_OPEN again.
        QCOMPARE(client->openWebsite(QLatin1String(kLoginTarget)), ERRORNO_SUCCESS);
        QVERIFY2(visibleLoginWindow(), "no login window after the cancelled one");
        QCOMPARE(changes.count(), 0);
        QVERIFY(!client->activeLoginInfoCache().logined());
    }

    void loginPersists_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "Ann" << "Ann";
        QTest::newRow("quotes-backslashes") << "O'Brien \"Bo\" \\x\\" << "O'Brien \"Bo\" \\x\\";
        // Comma, semicolon, equals sign, brackets and the like can have a meaning in INI files, so
        // the name survives only if it is escaped on writing and restored on reading.
        QTest::newRow("ini-specials") << "a,b;c=d [x] #y %z" << "a,b;c=d [x] #y %z";
        QTest::newRow("non-ascii") << QString::fromUtf8("Zoë 李") << QString::fromUtf8("Zoë 李");
        QTest::newRow("surrounding-blanks") << "  Ann  " << "Ann";
    }
    void loginPersists()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        KSkivClient* client = driftcase_create_client(m_owner.get());
        QSignalSpy changes(client, kLoginChange);

        // Messages are collected across the login and the wait that follows, to show further down
        // that the session key is not written to the log.
        g_messages.clear();
        g_previousHandler = qInstallMessageHandler(collectMessage);
        const bool loggedIn = loginThroughWindow(client, typed);
        QTest::qWait(200); // the client's own write must not come back as a second change
        // The old handler goes back before the first check, because a failing QVERIFY leaves the
        // function and would otherwise keep the collector installed.
        qInstallMessageHandler(g_previousHandler);
        QVERIFY2(loggedIn, "the login window did not log in");
        QCOMPARE(changes.count(), 1);

        const KActiveLoginInfoCache login = client->activeLoginInfoCache();
        QVERIFY(login.logined());
        QVERIFY2(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(login.vrdSKey()).hasMatch(),
                 qPrintable(login.vrdSKey()));
        QCOMPARE(userName(login), name);
        for (const QString& message : qAsConst(g_messages))
            QVERIFY2(!message.contains(login.vrdSKey()), qPrintable(message));

        // A client created now has no memory of the login, so an equal cache proves that key, name
        // and state came from the settings file.
        KSkivClient* later = driftcase_create_client(m_owner.get());
        QCOMPARE(later->activeLoginInfoCache(), login);
    }

    void freshKeyPerLogin()
    {
        KSkivClient* client = driftcase_create_client(m_owner.get());
        QVERIFY(loginThroughWindow(client, QStringLiteral("Ann")));
        const QString first = client->activeLoginInfoCache().vrdSKey();
        QVERIFY(client->logout());
        // The same name is used twice on purpose: a key computed from the name alone would repeat
        // itself here.
        QVERIFY(loginThroughWindow(client, QStringLiteral("Ann")));
        QVERIFY2(client->activeLoginInfoCache().vrdSKey() != first,
                 qPrintable(QStringLiteral("the key again: ") + first));
    }

    void logout_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("changes");
        QTest::newRow("logged-in") << true << 1;
        // Logging out with nobody logged in still succeeds, but nothing changed and so no signal
        // is sent.
        QTest::newRow("nobody-logged-in") << false << 0;
    }
    void logout()
    {
        QFETCH(bool, loggedIn);
        QFETCH(int, changes);
        KSkivClient* client = driftcase_create_client(m_owner.get());
        if (loggedIn)
            QVERIFY(loginThroughWindow(client, QStringLiteral("Ann")));
        // The spy is created after the login so that the login's own signal is not counted:
        // logged-in then gives 1, not 2.
        QSignalSpy spy(client, kLoginChange);

        QVERIFY(client->logout());
        QTest::qWait(200);
        QCOMPARE(spy.count(), changes);
        QCOMPARE(client->activeLoginInfoCache(), KActiveLoginInfoCache());
        KSkivClient* later = driftcase_create_client(m_owner.get());
        QCOMPARE(later->activeLoginInfoCache(), KActiveLoginInfoCache());
    }

    void settingsFileMode_data()
    {
        QTest::addColumn<bool>("folderExists");
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("no-folder") << false << QByteArray();
        QTest::newRow("no-file") << true << QByteArray();
        QTest::newRow("readable-file") << true << QByteArray("[General]\napppath=/opt/skiv/skivdesk\n");
    }
    void settingsFileMode()
    {
        QFETCH(bool, folderExists);
        QFETCH(QByteArray, existing);
        const QString path = settingsPath();
        const QString folder = QFileInfo(path).absolutePath();
        QDir(folder).removeRecursively();
        if (folderExists)
            QVERIFY2(QDir().mkpath(folder), qPrintable(QStringLiteral("cannot make ") + folder));
        if (!existing.isEmpty()) {
            QVERIFY(hptest::writeFile(path, existing));
            // The mode at creation depends on the umask, so it is set explicitly. The file starts
            // out readable by others, and the client has to narrow it to 0600 when it stores the
            // key.
            QVERIFY2(::chmod(QFile::encodeName(path).constData(), 0644) == 0, qPrintable(qt_error_string(errno)));
        }

        KSkivClient* client = driftcase_create_client(m_owner.get());
        QVERIFY(loginThroughWindow(client, QStringLiteral("Ann")));
        QCOMPARE(fileMode(path), 0600);
        const QByteArray written = hptest::readFile(path);
        QVERIFY2(written.contains(client->activeLoginInfoCache().vrdSKey().toLatin1()), written.constData());
        // The login shares the file with other settings; writing it must keep the entries that are
        // not its own.
        if (!existing.isEmpty())
            QVERIFY2(written.contains("apppath=/opt/skiv/skivdesk"), written.constData());
        QVERIFY(client->logout());
        QCOMPARE(fileMode(path), 0600);
    }

    void openAddresses_data()
    {
        QTest::addColumn<bool>("vip");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("opened");
        // The %20 shows that the address is opened as given, without being decoded or encoded a
        // second time.
        const QString member = QStringLiteral("http://127.0.0.1:9/member?back=a%20b");
        QTest::newRow("vip-http") << true << member << int(ERRORNO_SUCCESS) << member;
        QTest::newRow("website-http") << false << member << int(ERRORNO_SUCCESS) << member;
        // No handler for https in this test: the system refuses it.
        QTest::newRow("vip-refused") << true << "https://127.0.0.1:9/" << int(ERRORNO_FAILED) << QString();
        // The recorder in openAddresses() takes file addresses as well, so an empty record here
        // means that the client held the address back, not that a handler was lacking.
        QTest::newRow("vip-file") << true << "file:///etc/passwd" << int(ERRORNO_FAILED) << QString();
        QTest::newRow("vip-script") << true << "javascript:alert(1)" << int(ERRORNO_FAILED) << QString();
        QTest::newRow("vip-empty") << true << QString() << int(ERRORNO_FAILED) << QString();
        QTest::newRow("vip-no-host") << true << "http:member" << int(ERRORNO_FAILED) << QString();
        QTest::newRow("website-unknown-target") << false << "logintype:other" << int(ERRORNO_FAILED) << QString();
    }
    void openAddresses()
    {
        QFETCH(bool, vip);
        QFETCH(QString, text);
        QFETCH(int, result);
        QFETCH(QString, opened);
        // No handler for https: the system refuses it (vip-refused).
        KUrlRecorder catcher({QStringLiteral("http"), QStringLiteral("file")});
        KSkivClient* client = driftcase_create_client(m_owner.get());

        const ERRORNO answer = vip ? client->openVipAutoLoginUrl(text) : client->openWebsite(text);
        QCOMPARE(int(answer), result);
        QCOMPARE(catcher.urls(), opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        QCOMPARE(visibleLoginWindow(), nullptr);
    }

    void changeFromOutside_data()
    {
        QTest::addColumn<int>("loginBy");
        QTest::addColumn<int>("logoutBy");
        QTest::newRow("other-client") << int(OtherClient) << int(OtherClient);
        QTest::newRow("file-in-place") << int(FileInPlace) << int(FileInPlace);
        QTest::newRow("file-replaced") << int(FileReplaced) << int(FileReplaced);
        // After a replace the file's watch must be renewed to see an in-place write.
        QTest::newRow("replaced-then-in-place") << int(FileReplaced) << int(FileInPlace);
        QTest::newRow("file-removed") << int(FileInPlace) << int(FileRemoved);
    }
    void changeFromOutside()
    {
        QFETCH(int, loginBy);
        QFETCH(int, logoutBy);
        const QString path = settingsPath();
        // The file exists before the clients do, so that the in-place and replace rows change a
        // file that was there from the start.
        QVERIFY(hptest::writeFile(path, kLoggedOutIni));
        KSkivClient* client = driftcase_create_client(m_owner.get());
        KSkivClient* other = driftcase_create_client(m_owner.get());
        QSignalSpy spy(client, kLoginChange);

        // This is the login that the file writers produce. With OtherClient the key is generated
        // during the login, so expected is replaced by that client's own cache.
        KActiveLoginInfoCache expected(true, QStringLiteral("00112233445566778899aabbccddeeff"),
                                       QStringLiteral("{\"name\":\"Ext\"}"));
        // The value is quoted and its inner quotes are escaped, so that reading the INI file gives
        // back exactly {"name":"Ext"}.
        const QByteArray ini = loginIni(expected.vrdSKey().toLatin1(), "\"{\\\"name\\\":\\\"Ext\\\"}\"");
        switch (loginBy) {
        case OtherClient:
            QVERIFY(loginThroughWindow(other, QStringLiteral("Ext")));
            expected = other->activeLoginInfoCache();
            break;
        case FileInPlace:
            QVERIFY(hptest::writeFile(path, ini));
            break;
        case FileReplaced:
            QVERIFY(replaceFile(path, ini));
            break;
        }
        QVERIFY2(hptest::waitForSignal(spy, 1), "no login change seen");
        QCOMPARE(client->activeLoginInfoCache(), expected);

        switch (logoutBy) {
        case OtherClient:
            QVERIFY(other->logout());
            break;
        case FileInPlace:
            QVERIFY(hptest::writeFile(path, kLoggedOutIni));
            break;
        case FileReplaced:
            QVERIFY(replaceFile(path, kLoggedOutIni));
            break;
        case FileRemoved:
            QVERIFY(QFile::remove(path));
            break;
        }
        // The spy counts from the start of the row: one signal for the login and a second one for
        // the logout.
        QVERIFY2(hptest::waitForSignal(spy, 2), "no logout change seen");
        QCOMPARE(client->activeLoginInfoCache(), KActiveLoginInfoCache());
        // Leaves time for a late duplicate, which a single write could cause through more than one
        // file notification.
        QTest::qWait(200);
        QCOMPARE(spy.count(), 2);
    }

    void unrelatedChangeIsQuiet()
    {
        const QString path = settingsPath();
        QVERIFY(hptest::writeFile(path, kLoggedOutIni));
        KSkivClient* client = driftcase_create_client(m_owner.get());
        QSignalSpy spy(client, kLoginChange);

        QVERIFY(hptest::writeFile(path, "[General]\napppath=/opt/other/skivdesk\n"));
        QTest::qWait(200);
        // After the quiet part comes a real login. It shows that the client is still watching;
        // otherwise a client that had stopped listening would pass as quiet too.
        QVERIFY(hptest::writeFile(path, loginIni("00112233445566778899aabbccddeeff", "someone")));
        QVERIFY2(hptest::waitForSignal(spy, 1), "no login change seen");
        QTest::qWait(200);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(client->activeLoginInfoCache().userInfo(), QStringLiteral("someone"));
    }

    void entryPoint()
    {
        // QLibrary does not unload the library when this object goes out of scope, so the client,
        // whose code lives there, remains usable until the application ends and deletes it as its
        // child.
        QLibrary library(hptest::stagedAppDir() + QStringLiteral("/libdriftcase.so"));
        auto resolved = reinterpret_cast<DriftcaseClientFunction>(library.resolve(kDriftcaseClientSymbol));
        QVERIFY2(resolved, qPrintable(library.errorString()));
        KSkivClient* client = resolved();
        QVERIFY2(client, "the entry point made no client");
        QCOMPARE(resolved(), client);
        QCOMPARE(client->parent(), QCoreApplication::instance());
    }

private:
    std::unique_ptr<QObject> m_owner;
};

HP_TEST_MAIN(tst_SkivClient)
#include "tst_skivclient.moc"
