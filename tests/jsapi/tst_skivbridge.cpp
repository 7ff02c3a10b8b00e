#include "hptest.h"
#include "kurlrecorder.h"
#include "skivfixture.h"

#include "jsapi/khomepagejsapi.h"
#include "jsapi/kskivbridge.h"
#include "web/kactionbudget.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <memory>

using skivtest::Library;

namespace {

// methods() compares the opened address as text after a trip through QUrl, so this one must read
// the same after QUrl::toString().
const QString kCallback = QStringLiteral("https://vip.example.test/back?from=homepage");
// Key and info need no escaping inside a single-quoted script text, so methods_data() can paste
// them straight into its expected array. The texts that do need escaping are in
// checkLoginedTexts_data().
const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
const QString kInfo = QStringLiteral("{\"name\":\"ann\"}");

// Any process whose name is part of the desktop application's file name
// counts, so the names here avoid what other programs are likely called.
QString tag()
{
    // The process id keeps two runs on one machine apart: for process 4242 this gives
    // "qzx4242vjk".
    return QStringLiteral("qzx%1vjk").arg(QCoreApplication::applicationPid());
}

QString runningName()
{
    // With process 4242 this is "qzx4242vjkjj". The suite's own process is called "x4242vjkjj",
    // which is part of this name but not of the "idle" name "qzx4242vjkq" nor of the bare tag used
    // for "missing".
    return tag() + QStringLiteral("jj");
}

// Files the "apppath" rows name; only "running" has a process of its name.
QString appPathFor(const QString& kind)
{
    // A null path means that no desktop application is configured at all, unlike "missing", which
    // configures a path where initTestCase() puts no file.
    if (kind.isEmpty())
        return QString();
    if (kind == QLatin1String("missing"))
        return hptest::rootDir() + QStringLiteral("/opt/absent/") + tag();
    if (kind == QLatin1String("running"))
        return hptest::rootDir() + QStringLiteral("/opt/") + runningName();
    return hptest::rootDir() + QStringLiteral("/opt/") + tag() + QStringLiteral("q");
}

// Whether a process of somebody else's matches the file name in "apppath".
bool strangerMatches()
{
    // The answer depends on the path set last, so ask after setAppPath() and before starting a
    // copy that fits that path. Otherwise the test would take its own process for a stranger.
    return KSkivBridge::isSkivDeskRunning();
}

// A copy of a small program, running under a name of the test's choosing.
class RunningCopy
{
public:
    // Ends the process before m_process goes, also when a failed check leaves the test function
    // early.
    ~RunningCopy() { stop(); }
    bool start(const QString& name)
    {
        // The file name is what matters here, since the bridge recognises a process by the name of
        // its program.
        const QString path = hptest::rootDir() + QStringLiteral("/bin/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        // QFile::copy() does not overwrite, so a file left under this name would make the copy
        // fail.
        QFile::remove(path);
        if (!QFile::copy(QStringLiteral("/bin/sleep"), path))
            return false;
        // The copy must be executable by its owner to be started, whatever permissions the copying
        // gave it.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The argument makes the program sleep for 600 seconds, long enough to outlast the checks;
        // stop() ends it earlier.
        m_process.start(path, {QStringLiteral("600")});
        return m_process.waitForStarted();
    }
    QString errorString() const { return m_process.errorString(); }
    void stop()
    {
        // Makes a second stop harmless: deskRunning() calls stop() itself and the destructor calls
        // it again.
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.kill();
        // Waits until the process is really gone, because deskRunning() asks right afterwards
        // whether it still runs.
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// The page's view of a text array: what evaluating it gives.
QStringList evaluated(const QString& textArray)
{
    QWebPage page;
    // The array's source text becomes a script literal, so that eval() in the page is what parses
    // it, just as a page would. A text that is not valid script gives no JSON, and the list stays
    // empty.
    const QString literal = hptest::scriptLiteral(textArray);
    // The single arg() call does not look again at what it inserted, so a "%2" inside the tested
    // text stays as it is.
    const QVariant result = page.mainFrame()->evaluateJavaScript(
        QStringLiteral("JSON.stringify(eval(%1))").arg(literal));
    QStringList out;
    for (const QJsonValue& v : QJsonDocument::fromJson(result.toString().toUtf8()).array())
        out << v.toString();
    return out;
}

} // namespace

class tst_SkivBridge : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void unavailable_data();
    void unavailable();
    void methods_data();
    void methods();
    void vipPageBudget_data();
    void vipPageBudget();
    void checkLoginedTexts_data();
    void checkLoginedTexts();
    void deskRunning_data();
    void deskRunning();
    void processName_data();
    void processName();

private:
    QVariant call(const QString& method, const QString& arg);
    void addSetupColumns();
    void setUp();

    // The API object is built on a bare pointer to the view. Declared in this order, the view is
    // destroyed after it.
    std::unique_ptr<QWebView> m_view;
    std::unique_ptr<KHomePageJSApi> m_api;
    std::unique_ptr<KUrlRecorder> m_opened;
    // Runs for the whole suite and makes the "running" rows true; deskRunning() uses a copy of its
    // own with another name.
    RunningCopy m_desk;
};

void tst_SkivBridge::initTestCase()
{
    // Only the two files that must exist are written. The "missing" path is left without one.
    QVERIFY(hptest::writeFile(appPathFor(QStringLiteral("idle")), "idle"));
    QVERIFY(hptest::writeFile(appPathFor(QStringLiteral("running")), "running"));
    // The end of the "running" file name.
    QVERIFY2(m_desk.start(runningName().mid(2)), qPrintable(m_desk.errorString()));
}

void tst_SkivBridge::init()
{
    // Every row gets a new view and API object, made before the row chooses its library in
    // setUp().
    m_view.reset(new QWebView);
    m_api.reset(new KHomePageJSApi(m_view.get(), nullptr));
    m_opened = std::make_unique<KUrlRecorder>(QStringList {QStringLiteral("http"), QStringLiteral("https")});
}

void tst_SkivBridge::cleanup()
{
    // The API object goes first, while the view it was given still exists.
    m_api.reset();
    m_view.reset();
    m_opened.reset();
    QVERIFY(skivtest::useLibrary(Library::None));
    skivtest::setAppPath(QString());
    QVERIFY(skivtest::setDeskInAppFolder(false));
}

// Calls a method by name through the meta-object system. The argument is passed on for
// skivOpenVipUrl alone and ignored for the other methods, so callers may hand over anything there.
QVariant tst_SkivBridge::call(const QString& method, const QString& arg)
{
    QVariant result;
    const QByteArray name = method.toLatin1();
    const bool ok = method == QLatin1String("skivOpenVipUrl")
                        ? QMetaObject::invokeMethod(m_api.get(), name, Q_RETURN_ARG(QVariant, result),
                                                    Q_ARG(QVariant, arg))
                        : QMetaObject::invokeMethod(m_api.get(), name, Q_RETURN_ARG(QVariant, result));
    // A failed invocation gives a text that no row expects, so a renamed method or a changed
    // signature shows up as a failed comparison.
    return ok ? result : QVariant(QStringLiteral("no such method"));
}

void tst_SkivBridge::addSetupColumns()
{
    // These three columns come first in every table that uses them, so each row must begin with
    // library, folder flag and path in this order.
    QTest::addColumn<int>("library");
    QTest::addColumn<bool>("deskInAppFolder");
    QTest::addColumn<QString>("appPath"); // "", "idle", "running" or "missing"
}

void tst_SkivBridge::setUp()
{
    QFETCH(int, library);
    QFETCH(bool, deskInAppFolder);
    QFETCH(QString, appPath);
    // A failed QVERIFY leaves only this function. Callers therefore have to look at
    // QTest::currentTestFailed() before they go on.
    QVERIFY(skivtest::useLibrary(Library(library)));
    QVERIFY(skivtest::setDeskInAppFolder(deskInAppFolder));
    skivtest::setAppPath(appPathFor(appPath));
}

void tst_SkivBridge::unavailable_data()
{
    addSetupColumns();
    // Each row lacks one thing: the library, the desktop application, or a library that can be
    // loaded. In the first and last rows the application is there, so the library alone decides.
    QTest::newRow("not-registered") << int(Library::None) << true << "idle";
    QTest::newRow("no-desk-anywhere") << int(Library::Real) << false << "";
    QTest::newRow("apppath-missing") << int(Library::Real) << false << "missing";
    QTest::newRow("scripted-no-desk") << int(Library::Scripted) << false << "";
    QTest::newRow("not-a-library") << int(Library::Unloadable) << true << "running";
}

void tst_SkivBridge::unavailable()
{
    // Whether a library is loaded is a fact of the whole process.
    HP_RUN_IN_CHILD(QProcessEnvironment());
    setUp();
    if (QTest::currentTestFailed())
        return;
    // The row fails if this warning does not come, so this also checks that an unloadable library
    // is reported.
    if (QByteArray(QTest::currentDataTag()) == "not-a-library")
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("cannot bind the cloud-account client"));

    // Each method has its own form of "not there": a plain text for login and logout, a
    // one-element array text for the check, and false for the address.
    QCOMPARE(call(QStringLiteral("skivLogin"), QString()), QVariant(QStringLiteral("skivNotExist")));
    QCOMPARE(call(QStringLiteral("skivLogout"), QString()), QVariant(QStringLiteral("skivNotExist")));
    QCOMPARE(call(QStringLiteral("skivCheckLogined"), QString()), QVariant(QStringLiteral("['skivNotExist']")));
    QCOMPARE(call(QStringLiteral("skivOpenVipUrl"), kCallback), QVariant(false));
    QCOMPARE(m_opened->urls(), QList<QUrl>());
    // Neither library may even be mapped into the process when the client counts as unavailable.
    QVERIFY(!skivtest::isMapped(QStringLiteral("libdriftcase.so")));
    QVERIFY(!skivtest::isMapped(QFileInfo(QStringLiteral(HP_SCRIPTED_SKIV)).fileName()));
}

void tst_SkivBridge::methods_data()
{
    addSetupColumns();
    QTest::addColumn<bool>("logined");
    // The codes the scripted client returns. For openWebsite, 0 and 0xF0002 lead to "ok" while 1
    // and 0xF0001 lead to "error"; for openVip, 0 leads to true and 1 to false.
    QTest::addColumn<int>("openWebsite");
    QTest::addColumn<bool>("logout");
    QTest::addColumn<int>("openVip");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariant>("expected");
    QTest::addColumn<QStringList>("calls");  // of the scripted client
    QTest::addColumn<QStringList>("opened"); // by the system's handler

    const int real = int(Library::Real);
    const int scr = int(Library::Scripted);
    // The two-argument arg() fills both places in one pass, giving ['ok','true',key,info] with
    // each text in single quotes.
    const QString four = QStringLiteral("['ok','true','%1','%2']").arg(kKey, kInfo);
    const QStringList none;
    const QStringList login{QStringLiteral("openWebsite logintype:select")};
    const QStringList vip{QStringLiteral("openVipAutoLoginUrl ") + kCallback};
    const QStringList cb{kCallback};
    auto row = [](const char* name) -> QTestData& { return QTest::newRow(name); };

    // The real library has no scripted login, so these rows expect the logged-out answer and no
    // recorded calls.
    row("real-desk-in-folder-check") << real << true << "" << false << 0 << true << 0 << "skivCheckLogined"
                                     << QVariant("['ok','false','','']") << none << none;
    row("real-desk-in-folder-vip") << real << true << "" << false << 0 << true << 0 << "skivOpenVipUrl"
                                   << QVariant(true) << none << cb;
    row("real-apppath-check") << real << false << "idle" << false << 0 << true << 0 << "skivCheckLogined"
                              << QVariant("['ok','false','','']") << none << none;

    // The client would answer 1, which means "error", yet "ok" is expected with no call: a user
    // already logged in is not sent to the login window.
    row("login-while-logged-in") << scr << true << "" << true << 1 << true << 0 << "skivLogin"
                                 << QVariant("ok") << none << none;
    row("login-opened") << scr << true << "" << false << 0 << true << 0 << "skivLogin" << QVariant("ok") << login
                        << none;
    row("login-window-already-open") << scr << true << "" << false << 0xF0002 << true << 0 << "skivLogin"
                                     << QVariant("ok") << login << none;
    row("login-failed") << scr << true << "" << false << 1 << true << 0 << "skivLogin" << QVariant("error")
                        << login << none;
    row("login-other-code") << scr << true << "" << false << 0xF0001 << true << 0 << "skivLogin"
                            << QVariant("error") << login << none;
    row("logout") << scr << false << "idle" << true << 0 << true << 0 << "skivLogout" << QVariant("ok")
                  << QStringList{"logout"} << none;
    row("logout-failed") << scr << false << "idle" << true << 0 << false << 0 << "skivLogout"
                         << QVariant("error") << QStringList{"logout"} << none;
    row("check-logged-in") << scr << true << "" << true << 0 << true << 0 << "skivCheckLogined" << QVariant(four)
                           << none << none;
    row("check-logged-out") << scr << true << "" << false << 0 << true << 0 << "skivCheckLogined"
                            << QVariant("['ok','false','','']") << none << none;
    row("vip-desk-running") << scr << false << "running" << true << 0 << true << 0 << "skivOpenVipUrl"
                            << QVariant(true) << vip << none;
    // No second try through the system's handler.
    row("vip-desk-running-fails") << scr << false << "running" << true << 0 << true << 1 << "skivOpenVipUrl"
                                  << QVariant(false) << vip << none;
    // openVip is set to fail, so true can only come from the other way: an application that is not
    // running is passed over and the system opens the address.
    row("vip-desk-idle") << scr << false << "idle" << true << 0 << true << 1 << "skivOpenVipUrl" << QVariant(true)
                         << none << cb;
    // An application found only in the folder has no configured path to compare processes with, so
    // it counts as not running and the system's handler gets the address.
    row("vip-desk-only-in-folder") << scr << true << "" << true << 0 << true << 1 << "skivOpenVipUrl"
                                   << QVariant(true) << none << cb;
}

void tst_SkivBridge::methods()
{
    QFETCH(bool, logined);
    QFETCH(int, openWebsite);
    QFETCH(bool, logout);
    QFETCH(int, openVip);
    QFETCH(QString, method);
    QFETCH(QVariant, expected);
    QFETCH(QStringList, calls);
    QFETCH(QStringList, opened);
    setUp();
    if (QTest::currentTestFailed())
        return;
    // A foreign process that fits the "idle" name would send the address to the client instead, so
    // the row proves nothing then.
    if (QTest::currentDataTag() == QByteArray("vip-desk-idle") && strangerMatches())
        QSKIP("another program on this machine has a name within the desktop application's");
    if (skivtest::scripted()) {
        // Clears the client's earlier state before this row's results and login are set; in the
        // other order the reset would undo them.
        skivtest::reset();
        skivtest::setResults(openWebsite, logout, openVip);
        if (logined)
            skivtest::changeLogin(true, kKey, kInfo);
    }

    // The expected lists are compared even when empty, so a call or an opened address too many
    // fails the row as well.
    QCOMPARE(call(method, kCallback), expected);
    QCOMPARE(skivtest::calls(), calls);
    QStringList urls;
    for (const QUrl& url : m_opened->urls())
        urls << url.toString();
    QCOMPARE(urls, opened);
}

void tst_SkivBridge::vipPageBudget_data()
{
    addSetupColumns();
    QTest::addColumn<bool>("byClient"); // the desktop application's client opens it, else the system's handler
    QTest::newRow("desk-running") << int(Library::Scripted) << false << "running" << true;
    QTest::newRow("desk-idle") << int(Library::Scripted) << false << "idle" << false;
}

// A page that calls in a loop opens the member page a few times, not once a call.
void tst_SkivBridge::vipPageBudget()
{
    QFETCH(bool, byClient);
    setUp();
    if (QTest::currentTestFailed())
        return;
    if (!byClient && strangerMatches())
        QSKIP("another program on this machine has a name within the desktop application's");
    skivtest::reset();
    skivtest::setResults(0, true, 0);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused skivOpenVipUrl")));

    int acted = 0;
    for (int i = 0; i < 20; ++i)
        acted += call(QStringLiteral("skivOpenVipUrl"), kCallback).toBool();
    QCOMPARE(acted, KActionBudget::WindowActions);
    QCOMPARE(skivtest::calls().size(), byClient ? KActionBudget::WindowActions : 0);
    QCOMPARE(m_opened->urls().size(), byClient ? 0 : KActionBudget::WindowActions);
}

void tst_SkivBridge::checkLoginedTexts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("info");
    QTest::newRow("quotes") << kKey << "{\"name\":\"O'Brien's\"}";
    // The info holds two backslashes right before a single quote. If only the quote were escaped,
    // the page would read one backslash fewer.
    QTest::newRow("backslashes") << kKey << "{\"name\":\"C:\\\\dir\\\\\",\"x\":\"\\\\'\"}";
    // A raw line break inside a quoted script text is a syntax error, so it has to arrive escaped.
    QTest::newRow("line-breaks") << kKey << "{\"a\":\"1\"}\r\n{\"b\":\"2\"}\n";
    // Filling the answer with one arg() after another would replace the "%2" that came in with the
    // key.
    QTest::newRow("placeholders") << "%2%3" << "%1 %2 %4";
    QTest::newRow("quote-in-key") << "k'e\\y" << kInfo;
    // Script engines older than ES2019 treat U+2028 and U+2029 as line ends, which would break the
    // quoted text off.
    QTest::newRow("line-separators") << QString::fromUtf16(u"k\u2028") << QString::fromUtf16(u"{\"a\":\"1\u2029\"}");
    QTest::newRow("empty") << "" << "";
}

void tst_SkivBridge::checkLoginedTexts()
{
    QFETCH(QString, key);
    QFETCH(QString, info);
    QVERIFY(skivtest::useLibrary(Library::Scripted));
    QVERIFY(skivtest::setDeskInAppFolder(true));
    skivtest::reset();
    skivtest::changeLogin(true, key, info);

    // Checks the round trip rather than the escaping itself: whatever form the answer has,
    // evaluating it must give back key and info unchanged.
    const QString result = call(QStringLiteral("skivCheckLogined"), QString()).toString();
    QCOMPARE(evaluated(result), (QStringList{QStringLiteral("ok"), QStringLiteral("true"), key, info}));
}

void tst_SkivBridge::deskRunning_data()
{
    QTest::addColumn<QString>("processName");
    QTest::addColumn<QString>("appFileName");
    QTest::addColumn<bool>("running");
    const QString t = tag();
    // With process 4242, "x4242vjkk" runs and "qzx4242vjkk" is configured. The process name has to
    // lie within the file name, not the other way round, which is why the longer "...kz" does not
    // count.
    QTest::newRow("end-of-name") << t.mid(2) + "k" << t + "k" << true;
    QTest::newRow("whole-name") << t + "k" << t + "k" << true;
    QTest::newRow("other-case") << t.toUpper() + "K" << t + "k" << true;
    QTest::newRow("longer-than-name") << t + "kz" << t + "k" << false;
    QTest::newRow("no-apppath") << t + "k" << "" << false;
}

void tst_SkivBridge::deskRunning()
{
    QFETCH(QString, processName);
    QFETCH(QString, appFileName);
    QFETCH(bool, running);
    skivtest::setAppPath(appFileName.isEmpty() ? QString()
                                               : hptest::rootDir() + QStringLiteral("/opt/skiv/") + appFileName);
    if (strangerMatches())
        QSKIP("another program on this machine has a name within the desktop application's");

    RunningCopy desk;
    QVERIFY2(desk.start(processName), qPrintable(desk.errorString()));
    QCOMPARE(KSkivBridge::isSkivDeskRunning(), running);
    desk.stop();
    // Shows that the answer above came from this copy and that its end is noticed at once.
    QVERIFY(!KSkivBridge::isSkivDeskRunning());
}

void tst_SkivBridge::processName_data()
{
    QTest::addColumn<QString>("exeTarget"); // empty: no readable link
    QTest::addColumn<QByteArray>("cmdline"); // null: no readable file
    QTest::addColumn<QString>("name");
    // The link wins when both sources are readable: "other" from the command line is not used.
    QTest::newRow("exe-link") << "/opt/skiv/skivdesk" << QByteArray("other\0", 6) << "skivdesk";
    // Linux adds " (deleted)" to the link once the program's file has been removed or replaced;
    // the name has to come out without it.
    QTest::newRow("exe-replaced-while-running") << "/opt/skiv/skivdesk (deleted)" << QByteArray() << "skivdesk";
    // Lengths are given because a NUL would otherwise end the array. Here 31 is 22 for the path, a
    // NUL, 6 for the option, its NUL and the literal's own terminator.
    QTest::newRow("cmdline-path") << "" << QByteArray("/usr/lib/skiv/skivdesk\0--tray\0", 31) << "skivdesk";
    QTest::newRow("cmdline-one-string") << "" << QByteArray("skivdesk --tray") << "skivdesk";
    // An empty command line is a file without content, while the null array in the next row means
    // no file at all; both give an empty name.
    QTest::newRow("kernel-thread") << "" << QByteArray("") << "";
    QTest::newRow("nothing-readable") << "" << QByteArray() << "";
}

void tst_SkivBridge::processName()
{
    QFETCH(QString, exeTarget);
    QFETCH(QByteArray, cmdline);
    QFETCH(QString, name);
    // Each row gets its own imitation of /proc with a single process, 4242, so no real process can
    // influence the result.
    const QString root = hptest::rootDir() + QStringLiteral("/proc-") + QString::fromLatin1(QTest::currentDataTag());
    const QString dir = root + QStringLiteral("/4242");
    QVERIFY(QDir().mkpath(dir));
    if (!exeTarget.isEmpty())
        QVERIFY(QFile::link(exeTarget, dir + QStringLiteral("/exe")));
    if (!cmdline.isNull())
        QVERIFY(hptest::writeFile(dir + QStringLiteral("/cmdline"), cmdline));

    QCOMPARE(KSkivBridge::processName(dir), name);
    // A process without a name matches nothing, though every text contains "".
    QCOMPARE(KSkivBridge::isProcessRunning(QStringLiteral("my-skivdesk"), root), !name.isEmpty());
    QVERIFY(!KSkivBridge::isProcessRunning(QStringLiteral("my-skivdesk"), root + QStringLiteral("/absent")));
}

HP_TEST_MAIN(tst_SkivBridge)
#include "tst_skivbridge.moc"
