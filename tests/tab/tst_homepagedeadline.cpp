/*
 * Runs the homepage against a server that stays silent, one that stops after the headers and one
 * that is slow but steady, and checks which page ends up in the main view. Each row writes a
 * config.ini that points at the local test server, opens the tab and waits for the first
 * loadFinished. The deadline and the plugin files must be in place before showHomepage, which
 * starts the load.
 */
#include "hptest.h"
#include "ktestserver.h"

#include "plugin/khomepage.h"
#include "web/kwebpage.h"
#include "web/kwebview.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QStackedLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebFrame>

#include <memory>

namespace {

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

QString textOf(QWebView* view)
{
    // Gives an empty string while the document has no such element, so callers can poll it during
    // a load.
    return view->page()->mainFrame()->evaluateJavaScript(
        QStringLiteral("document.getElementById('where') ? document.getElementById('where').textContent : ''")).toString();
}

} // namespace

// A homepage server that accepts the connection and then falls silent must
// not leave the tab blank: the local page comes as for any failed homepage.
class tst_HomepageDeadline : public QObject
{
    Q_OBJECT

private slots:
    void silentServer_data();
    void silentServer();
};

void tst_HomepageDeadline::silentServer_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("server"); // "silent", "headers-only" or "steady"
    QTest::addColumn<QString>("shown");

    for (int language : {1033, 2052}) {
        const QByteArray l = QByteArray::number(language);
        QTest::newRow(l + "-silent") << language << "silent" << "local page";
        QTest::newRow(l + "-headers-only") << language << "headers-only" << "local page";
        QTest::newRow(l + "-steady") << language << "steady" << "online page";
    }
}

void tst_HomepageDeadline::silentServer()
{
    QFETCH(int, language);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_TEST_ARGS"), QStringLiteral("--lang %1").arg(language));
    HP_RUN_IN_CHILD(env);
    QFETCH(QString, server);
    QFETCH(QString, shown);

    const int deadline = 1000;
    KWebPage::setHomeDeadline(deadline);

    QTcpServer silent;
    QList<QTcpSocket*> connections;
    KTestServer http;
    QByteArray home;
    if (server == QLatin1String("silent")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        // Connections are accepted and kept in the list, but nothing is ever written to them.
        connect(&silent, &QTcpServer::newConnection, this, [&] { connections << silent.nextPendingConnection(); });
        home = "http://127.0.0.1:" + QByteArray::number(silent.serverPort()) + "/home.html";
    } else {
        KTestServer::Reply reply = KTestServer::Reply::content(
            "<html><body><p id='where'>online page</p>" + QByteArray(1500, ' ') + "</body></html>", "text/html");
        if (server == QLatin1String("headers-only")) {
            reply.stallAfter = 0;
        } else {
            // The page is 1555 bytes, so 100 bytes every 200 ms take about 3 seconds, three times
            // the deadline of 1000 ms. The row still expects the online page: the deadline limits
            // silence, not the length of the whole load.
            reply.chunkBytes = 100;
            reply.delayMs = deadline / 5;
        }
        http.setReply("/home.html", reply);
        QVERIFY(http.start());
        home = http.base() + "/home.html";
    }
    const QByteArray section = QByteArray::number(language);
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[" + section + "]\nvrd=" + home + "\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/%1_vrd.html").arg(language),
                              "<html><body><p id='where'>local page</p></body></html>"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/wait.html"),
                              "<html><body><p id='where'>waiting</p></body></html>"));

    std::unique_ptr<KxMainWindow> window(KxApplication::instance()->createMainWindow());
    window->show();
    KHomepage::instance()->showHomepage();
    QVERIFY(tab().mainView());
    // Set up before the test returns to the event loop, so that the end of the load is not missed.
    QSignalSpy finished(tab().mainView(), &QWebView::loadFinished);
    if (language == 2052) {
        // The waiting page stays up until the homepage ends one way or the other.
        QTRY_COMPARE(textOf(tab().waitView()), QStringLiteral("waiting"));
        QCOMPARE(tab().layout()->currentIndex(), 0);
        QVERIFY(finished.isEmpty());
    }
    QVERIFY2(hptest::waitForSignal(finished, 1, 30000), "the homepage never finished loading");
    // The first loadFinished reports how the online homepage ended: false in the rows that show
    // the local page. The text is then compared without a retry, so the local page must already be
    // in the view when the wait returns.
    QCOMPARE(finished.first().first().toBool(), shown == QLatin1String("online page"));
    QCOMPARE(textOf(tab().mainView()), shown);
    QCOMPARE(tab().layout()->currentIndex(), 1);
    // The stand-in page can ask for the homepage again.
    QCOMPARE(tab().mainView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof KJsFunctions")).toString(),
             QStringLiteral("object"));
    tab().closeWindow();
}

HP_TEST_MAIN(tst_HomepageDeadline)
#include "tst_homepagedeadline.moc"
