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
#include <QWebElement>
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

// A homepage server that accepts the connection and then falls silent, or
// that trickles, must not leave the tab blank: the local page comes as for
// any failed homepage. A slow but steady page is shown whole.
class tst_HomepageDeadline : public QObject
{
    Q_OBJECT

private slots:
    void slowServer_data();
    void slowServer();
};

void tst_HomepageDeadline::slowServer_data()
{
    QTest::addColumn<int>("language");
    // "silent" accepts and never answers; the others say how the body comes.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("shown");

    const struct
    {
        const char* server;
        const char* shown;
        bool bothLanguages;
    } rows[] = {
        {"silent", "local page", true},
        {"headers-only", "local page", true},
        {"one-byte-per-5s", "local page", true},
        {"100-bytes-per-s", "local page", false},
        {"steady-64KiB-per-s", "online page", true},
    };
    for (int language : {1033, 2052}) {
        for (const auto& row : rows) {
            if (language == 1033 || row.bothLanguages)
                QTest::addRow("%d-%s", language, row.server) << language << row.server << row.shown;
        }
    }
}

void tst_HomepageDeadline::slowServer()
{
    QFETCH(int, language);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_TEST_ARGS"), QStringLiteral("--lang %1").arg(language));
    HP_RUN_IN_CHILD(env);
    QFETCH(QString, server);
    QFETCH(QString, shown);

    // Silence ends a request after a second; the whole document must be
    // there after three. A trickle is never silent for long enough.
    const bool trickle = server.contains(QLatin1String("-per-"));
    KWebPage::setHomeDeadline(trickle ? 10000 : 1000);
    KWebPage::setHomeDocumentDeadline(3000);

    QTcpServer silent;
    QList<QTcpSocket*> connections;
    KTestServer http;
    QByteArray home;
    if (server == QLatin1String("silent")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        connect(&silent, &QTcpServer::newConnection, this, [&] { connections << silent.nextPendingConnection(); });
        home = "http://127.0.0.1:" + QByteArray::number(silent.serverPort()) + "/home.html";
    } else {
        const QByteArray head = "<html><body><p id='where'>online page</p>";
        const QByteArray tail = "<p id='end'></p></body></html>";
        const int size = server == QLatin1String("steady-64KiB-per-s") ? 96 * 1024 : 2000;
        KTestServer::Reply reply = KTestServer::Reply::content(
            head + QByteArray(size - head.size() - tail.size(), ' ') + tail, "text/html");
        if (server == QLatin1String("headers-only")) {
            reply.stallAfter = 0;
        } else if (server == QLatin1String("one-byte-per-5s")) {
            reply.chunkBytes = 1;
            reply.delayMs = 5000;
        } else if (server == QLatin1String("100-bytes-per-s")) {
            reply.chunkBytes = 10;
            reply.delayMs = 100;
        } else {
            reply.chunkBytes = 16 * 1024;
            reply.delayMs = 250;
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
    QSignalSpy finished(tab().mainView(), &QWebView::loadFinished);
    if (language == 2052) {
        // The waiting page stays up until the homepage ends one way or the other.
        QTRY_COMPARE(textOf(tab().waitView()), QStringLiteral("waiting"));
        QCOMPARE(tab().layout()->currentIndex(), 0);
        QVERIFY(finished.isEmpty());
    }
    // Far less than a trickle would take to end by itself.
    QVERIFY2(hptest::waitForSignal(finished, 1, 30000), "the homepage never finished loading");
    QCOMPARE(finished.first().first().toBool(), shown == QLatin1String("online page"));
    QCOMPARE(textOf(tab().mainView()), shown);
    QCOMPARE(tab().layout()->currentIndex(), 1);
    if (shown == QLatin1String("online page")) {
        QVERIFY2(!tab().mainView()->page()->mainFrame()->findFirstElement(QStringLiteral("#end")).isNull(),
                 "the page was cut before its end");
    }
    // The stand-in page can ask for the homepage again.
    QCOMPARE(tab().mainView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("typeof KJsFunctions")).toString(),
             QStringLiteral("object"));
    tab().closeWindow();
}

HP_TEST_MAIN(tst_HomepageDeadline)
#include "tst_homepagedeadline.moc"
