/*
 * Checks that a login change in the skiv library reaches the homepage's page script as one
 * notifyIsLogined call with unaltered arguments, and is dropped when no tab or a page from
 * elsewhere is open. The test page appends each call to a script array, which the tests read back
 * and compare with the expected list. Most tests use a scripted library, where changeLogin() plays
 * the change; the last one goes through the real client and its login window. Each test gets a new
 * main window, and the tab is closed again after it.
 */
#include "hptest.h"
#include "skivfixture.h"

#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QWebFrame>

using skivtest::Library;

namespace {

const QString kKey = QStringLiteral("0f1e2d3c4b5a69788796a5b4c3d2e1f0");
// The info argument is JSON text and travels as a string; the page receives it unparsed.
const QString kInfo = QStringLiteral("{\"name\":\"ann\"}");

// Records every call of the page function the plugin calls.
const QByteArray kPage = "<html><head><title>push</title><script>var calls = [];"
                         "function notifyIsLogined(logined, key, info) { calls.push([logined, key, info]); }"
                         "</script></head><body></body></html>";

QString trustedPage()
{
    return hptest::appDir() + QStringLiteral("/addins/homepage/push.html");
}

// Holds the same content as the trusted page, so the folder it lies in is the one difference that
// can decide whether a change is pushed.
QString foreignPage()
{
    return hptest::rootDir() + QStringLiteral("/elsewhere/push.html");
}

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

QWebFrame* frame()
{
    return tab().mainView()->page()->mainFrame();
}

// Converts the script array into nested lists, one entry of three values per call. A page without
// that array also gives an empty list, so an empty result proves nothing unless the page is known
// to be loaded.
QVariantList calls()
{
    return frame()->evaluateJavaScript(QStringLiteral("calls")).toList();
}

QVariantList call(bool logined, const QString& key, const QString& info)
{
    return QVariantList{logined, key, info};
}

// Hidden windows are passed over, so a login window that exists but is not shown counts as absent.
QWidget* visibleLoginWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("skivLoginWindow") && w->isVisible())
            return w;
    }
    return nullptr;
}

} // namespace

class tst_LoginPush : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void oncePerChange_data();
    void oncePerChange();
    void texts_data();
    void texts();
    void droppedWithoutTab();
    void droppedOnForeignPage();
    void loginThroughRealClient();

private:
    // Opens the homepage tab and shows page in its main view.
    bool openTab(const QString& page);

    KxMainWindow* m_window = nullptr;
};

void tst_LoginPush::initTestCase()
{
    // The section for the current UI language is written without an address; the tests load their
    // own pages into the view afterwards.
    const QByteArray lang = QByteArray::number(KxApplication::instance()->uiLanguageId());
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[" + lang + "]\n"));
    QVERIFY(hptest::writeFile(trustedPage(), kPage));
    QVERIFY(hptest::writeFile(foreignPage(), kPage));
}

void tst_LoginPush::init()
{
    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_LoginPush::cleanup()
{
    // The tab is closed while its main window still exists, and the pointer is cleared so that
    // init() starts from a known state.
    tab().closeWindow();
    delete m_window;
    m_window = nullptr;
}

// showHomepage() comes first because the main view may not exist before it. The spy is connected
// ahead of load() so that the end of the load cannot be missed. A missing view, a timeout or a
// failed load gives false.
bool tst_LoginPush::openTab(const QString& page)
{
    KHomepage::instance()->showHomepage();
    if (!tab().mainView())
        return false;
    QSignalSpy done(tab().mainView(), &QWebView::loadFinished);
    tab().mainView()->load(QUrl::fromLocalFile(page));
    return hptest::waitForSignal(done) && done.first().first().toBool();
}

void tst_LoginPush::oncePerChange_data()
{
    QTest::addColumn<int>("reopenings");
    QTest::newRow("first-tab") << 0;
    QTest::newRow("reopened-once") << 1;
    QTest::newRow("reopened-twice") << 2;
}

void tst_LoginPush::oncePerChange()
{
    QFETCH(int, reopenings);
    QVERIFY(skivtest::useLibrary(Library::Scripted));
    QVERIFY(openTab(trustedPage()));
    skivtest::reset();
    // Each round closes the tab and loads the page anew, so the script array starts empty. Were a
    // closed tab's subscription to survive, the change below would arrive more than once.
    for (int i = 0; i < reopenings; ++i) {
        tab().closeWindow();
        QVERIFY(openTab(trustedPage()));
    }

    skivtest::changeLogin(true, kKey, kInfo);
    QCOMPARE(calls(), QVariantList{call(true, kKey, kInfo)});
    skivtest::changeLogin(false, QString(), QString());
    // The page was not reloaded in between, so the list holds both changes. This checks their
    // order and that the login was not repeated; a logout carries an empty key and info.
    QCOMPARE(calls(), (QVariantList{call(true, kKey, kInfo), call(false, QString(), QString())}));
}

void tst_LoginPush::texts_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("info");
    // Each row holds characters that could break a script call built from text: quotes,
    // backslashes or line breaks. The backslashes row, once C++ has read the literal, is
    // {"name":"C:\\dir\\","x":"\\'"}.
    QTest::newRow("quotes") << kKey << "{\"name\":\"O'Brien's\"}";
    QTest::newRow("backslashes") << kKey << "{\"name\":\"C:\\\\dir\\\\\",\"x\":\"\\\\'\"}";
    QTest::newRow("line-breaks") << kKey << "a\r\nb\n";
    // Placeholder text in the values would be replaced if the arguments were filled in one after
    // another with QString::arg(); it has to arrive literally.
    QTest::newRow("placeholders") << "%3" << "%1 %2";
    // If the quote ended the string early, the page would record a second entry, 'injected', and
    // the comparison with a single call would fail.
    QTest::newRow("script-end") << kKey << "'); calls.push('injected'); ('";
    QTest::newRow("quote-in-key") << "k'e\\y" << kInfo;
}

void tst_LoginPush::texts()
{
    QFETCH(QString, key);
    QFETCH(QString, info);
    QVERIFY(skivtest::useLibrary(Library::Scripted));
    QVERIFY(openTab(trustedPage()));

    skivtest::changeLogin(true, key, info);
    QCOMPARE(calls(), QVariantList{call(true, key, info)});
}

void tst_LoginPush::droppedWithoutTab()
{
    QVERIFY(skivtest::useLibrary(Library::Scripted));
    QVERIFY(openTab(trustedPage()));
    tab().closeWindow();
    // Nobody is listening at this point. The reopened page must show an empty list, so a missed
    // change is not queued; the logout that follows proves that the new tab is connected.
    skivtest::changeLogin(true, kKey, kInfo);

    QVERIFY(openTab(trustedPage()));
    QCOMPARE(calls(), QVariantList());
    skivtest::changeLogin(false, QString(), QString());
    QCOMPARE(calls(), QVariantList{call(false, QString(), QString())});
}

void tst_LoginPush::droppedOnForeignPage()
{
    QVERIFY(skivtest::useLibrary(Library::Scripted));
    QVERIFY(openTab(foreignPage()));
    skivtest::changeLogin(true, kKey, kInfo);
    // The title shows that the page really loaded, which gives the empty list on the next line its
    // meaning.
    QCOMPARE(frame()->evaluateJavaScript(QStringLiteral("document.title")).toString(), QStringLiteral("push"));
    QCOMPARE(calls(), QVariantList());

    // The view now moves to the trusted page in the tab that is already open. The next change
    // arrives there, without the login that was dropped before.
    QVERIFY(openTab(trustedPage()));
    skivtest::changeLogin(false, QString(), QString());
    QCOMPARE(calls(), QVariantList{call(false, QString(), QString())});
}

void tst_LoginPush::loginThroughRealClient()
{
    // The suite's client stays bound to the process once loaded.
    HP_RUN_IN_CHILD(QProcessEnvironment());
    QVERIFY(skivtest::useLibrary(Library::Real));
    QVERIFY(skivtest::setDeskInAppFolder(true));
    QVERIFY(openTab(trustedPage()));

    QCOMPARE(frame()->evaluateJavaScript(QStringLiteral("homepageapi.skivLogin()")), QVariant(QStringLiteral("ok")));
    QWidget* window = visibleLoginWindow();
    QVERIFY(window);
    // skivLogin() has already answered "ok" while the window is still open, so the call does not
    // wait for the user, and opening the window alone pushes nothing.
    QCOMPARE(calls(), QVariantList());
    window->findChild<QLineEdit*>(QStringLiteral("userName"))->setText(QStringLiteral("ann"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("login")), Qt::LeftButton);

    // The list is read straight after the click with no waiting, so the push has to happen within
    // the click's handling.
    const QVariantList pushed = calls();
    QCOMPARE(pushed.size(), 1);
    const QVariantList login = pushed.first().toList();
    QCOMPARE(login.value(0), QVariant(true));
    // The real client chooses the key, so the test can only require that it is not empty and later
    // that the status query returns the same one.
    const QString key = login.value(1).toString();
    const QString info = login.value(2).toString();
    QVERIFY(!key.isEmpty());
    QCOMPARE(QJsonDocument::fromJson(info.toUtf8()).object().value(QLatin1String("name")).toString(),
             QStringLiteral("ann"));
    // skivCheckLogined() returns script text, which eval turns into an array. Its second element
    // is the string "true", whereas the pushed value is a boolean.
    const QVariant state = frame()->evaluateJavaScript(QStringLiteral("eval(homepageapi.skivCheckLogined())"));
    QCOMPARE(state.toList(), (QVariantList{QStringLiteral("ok"), QStringLiteral("true"), key, info}));

    QCOMPARE(frame()->evaluateJavaScript(QStringLiteral("homepageapi.skivLogout()")), QVariant(QStringLiteral("ok")));
    QCOMPARE(calls(), (QVariantList{login, call(false, QString(), QString())}));
}

HP_TEST_MAIN(tst_LoginPush)
#include "tst_loginpush.moc"
