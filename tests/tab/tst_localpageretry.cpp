#include "hptest.h"
#include "ktestserver.h"

#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QDir>
#include <QWebFrame>

#include <memory>

namespace {

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

// The frame is looked up on each call, so a script sent after a navigation runs in the document
// shown at that moment.
QVariant js(const QString& script)
{
    return tab().mainView()->page()->mainFrame()->evaluateJavaScript(script);
}

} // namespace

// "Retry" on the shipped local page, through the real tab.
class tst_LocalPageRetry : public QObject
{
    Q_OBJECT

private slots:
    void retry_data();
    void retry();
};

void tst_LocalPageRetry::retry_data()
{
    // The number serves twice: it is passed as --lang and names the section of config.ini that
    // holds the address, so the two must agree.
    QTest::addColumn<int>("language");
    QTest::newRow("1033") << 1033;
    QTest::newRow("2052") << 2052;
    QTest::newRow("1041") << 1041;
}

void tst_LocalPageRetry::retry()
{
    QFETCH(int, language);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_TEST_ARGS"), QStringLiteral("--lang %1").arg(language));
    HP_RUN_IN_CHILD(env);

    // The installation's local pages, with a homepage address where nothing answers yet.
    const QString staged = hptest::stagedAppDir() + QStringLiteral("/addins/homepage");
    const QStringList files = QDir(staged).entryList({"*.html", "*.js", "*.css", "*.png"}, QDir::Files);
    QVERIFY2(files.contains(QStringLiteral("local.js")), qPrintable(staged));
    for (const QString& f : files)
        QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/") + f, hptest::readFile(staged + QLatin1Char('/') + f)));
    // The port number is kept for the whole test. The address written to config.ini fails now and
    // answers later, once the server starts on the same port.
    const quint16 port = KTestServer::closedPort();
    QVERIFY(port);
    const QByteArray home = "http://127.0.0.1:" + QByteArray::number(port) + "/home.html";
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"),
                              "[" + QByteArray::number(language) + "]\nvrd=" + home + "\n"));

    std::unique_ptr<KxMainWindow> window(KxApplication::instance()->createMainWindow());
    window->show();
    KHomepage::instance()->showHomepage();
    // The view is taken from the tab after showHomepage(), so the spy is in place only from here
    // and counts on the load ending later, in the event loop.
    QSignalSpy finished(tab().mainView(), &QWebView::loadFinished);
    QVERIFY(hptest::waitForSignal(finished));
    QCOMPARE(finished.first().first().toBool(), false);
    QVERIFY2(js(QStringLiteral("!!document.getElementById('retry')")).toBool(), "no local page");
    // The stand-in's script runs after the failed load has been reported.
    QTRY_COMPARE(js(QStringLiteral("typeof HP")).toString(), QStringLiteral("object"));
    // A property set on window disappears with its document, so finding it after the click proves
    // that the page was neither reloaded nor replaced.
    js(QStringLiteral("window.sameDocument = true"));

    // Still down: the page stays and says what did not happen.
    finished.clear();
    js(QStringLiteral("document.getElementById('retry').click()"));
    // The page supplies its own translated text, which keeps the check the same for each language.
    // An empty answer or the bare key counts as a missing translation.
    const QString failed = js(QStringLiteral("HP.t('retryFailed')")).toString();
    QVERIFY2(!failed.isEmpty() && failed != QLatin1String("retryFailed"), qPrintable(failed));
    QTRY_COMPARE(js(QStringLiteral("document.getElementById('retry-msg').textContent")).toString(), failed);
    const QString messageClass = js(QStringLiteral("document.getElementById('retry-msg').className")).toString();
    QVERIFY2(messageClass.contains(QLatin1String("is-error")), qPrintable(messageClass));
    QVERIFY2(js(QStringLiteral("window.sameDocument === true")).toBool(), "the page was replaced");
    QVERIFY(!js(QStringLiteral("document.getElementById('retry').disabled")).toBool());
    QVERIFY(finished.isEmpty());

    // Back again: Retry brings the online homepage.
    KTestServer server;
    server.setReply("/home.html", KTestServer::Reply::content("<p id='where'>online page</p>", "text/html"));
    QVERIFY(server.start(port));
    js(QStringLiteral("document.getElementById('retry').click()"));
    QVERIFY(hptest::waitForSignal(finished));
    QCOMPARE(finished.last().first().toBool(), true);
    // A missing element yields an empty string instead of a script error, so a wrong page shows up
    // as a plain text mismatch.
    QCOMPARE(js(QStringLiteral("document.getElementById('where') ? document.getElementById('where').textContent : ''")).toString(),
             QStringLiteral("online page"));
    tab().closeWindow();
}

HP_TEST_MAIN(tst_LocalPageRetry)
#include "tst_localpageretry.moc"
