#include "hptest.h"
#include "ktestserver.h"

#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QApplication>
#include <QClipboard>
#include <QSet>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebPluginFactory>
#include <QWebSettings>

#include <memory>

namespace {

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

// Stands for a browser plugin installed on the machine: counts what it is asked to make.
class CountingPluginFactory : public QWebPluginFactory
{
public:
    mutable int made = 0;

    QObject* create(const QString&, const QUrl&, const QStringList&, const QStringList&) const override
    {
        ++made;
        // The engine does not take a plain object's ownership.
        return new QObject(const_cast<CountingPluginFactory*>(this));
    }
    QList<Plugin> plugins() const override
    {
        Plugin plugin;
        plugin.name = QStringLiteral("Test plugin");
        MimeType type;
        type.name = QStringLiteral("application/x-homepage-test");
        plugin.mimeTypes << type;
        return {plugin};
    }
};

} // namespace

// The engine gives the homepage's page only what the homepage needs: a page
// that asks for anything else does not get it. Each row also turns the
// setting the other way on the same page, where the engine can grant it, to
// show that the probe would see the capability.
class tst_PageCapabilities : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void refused_data();
    void refused();

private:
    // Loads the row's document into the tab's main view.
    bool loadDocument(const QString& document);
    // Runs the probe; its answer, or "plugin made" when a plugin was made for the page.
    QString probe(const QString& script);

    KTestServer m_home;
    KTestServer m_remote;
    std::unique_ptr<KxMainWindow> m_window;
    CountingPluginFactory m_plugins;
};

void tst_PageCapabilities::initTestCase()
{
    const QByteArray page = "<html><body><p id=m>page</p></body></html>";
    m_home.setReply("/home.html", KTestServer::Reply::content(page, "text/html"));
    m_home.setReply("/data", KTestServer::Reply::content("home data", "text/plain"));
    // Echoes its query into the page, as a careless server would.
    m_home.setHandler("/echo", [](const KTestServer::Request& request) {
        const QString q = QUrlQuery(QString::fromLatin1(request.query)).queryItemValue(QStringLiteral("q"),
                                                                                      QUrl::FullyDecoded);
        return KTestServer::Reply::content("<html><body><p>" + q.toUtf8() + "</p></body></html>", "text/html");
    });
    m_remote.setReply("/data", KTestServer::Reply::content("remote data", "text/plain"));
    QVERIFY(m_home.start());
    QVERIFY(m_remote.start());

    // The homepage by name, the other server by number: two hosts.
    const QByteArray home = "http://localhost:" + QByteArray::number(m_home.port()) + "/home.html";
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[1033]\nvrd=" + home + "\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/1033_vrd.html"), "<html><body>local</body></html>"));
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/probe.html"), page));

    m_window.reset(KxApplication::instance()->createMainWindow());
    m_window->show();
    QSignalSpy loaded(&tab(), &KHomepageMainWindow::pageLoaded);
    KHomepage::instance()->showHomepage();
    QVERIFY(tab().mainView());
    QVERIFY2(hptest::waitForSignal(loaded), "the homepage did not load");
    QCOMPARE(tab().mainView()->url().host(), QStringLiteral("localhost"));
    tab().mainView()->page()->setPluginFactory(&m_plugins);
    QApplication::clipboard()->setText(QStringLiteral("the user's clipboard"));
}

void tst_PageCapabilities::cleanupTestCase()
{
    if (tab().mainView())
        tab().mainView()->page()->setPluginFactory(nullptr);
    tab().closeWindow();
    m_window.reset();
}

void tst_PageCapabilities::refused_data()
{
    QTest::addColumn<int>("attribute");
    QTest::addColumn<bool>("on");           // the attribute on the homepage's page
    QTest::addColumn<QString>("document");  // "home", "file" (a local page), or "echo:<query>"
    QTest::addColumn<QString>("script");    // sets window.answer, maybe later
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("answerIfGranted"); // empty: the engine grants nothing either way

    const QString xhr = QStringLiteral("var x = new XMLHttpRequest();"
                                       " x.onload = function () { window.answer = x.status + ' ' + x.responseText; };"
                                       " x.onerror = function () { window.answer = 'refused'; };"
                                       " x.open('GET', '%1'); x.send();");
    QTest::newRow("plugin-object")
        << int(QWebSettings::PluginsEnabled) << false << "home"
        << "var o = document.createElement('object'); o.type = 'application/x-homepage-test';"
           " o.width = 20; o.height = 20; document.body.appendChild(o); document.body.offsetWidth;"
           " setTimeout(function () { window.answer = 'asked'; }, 200);"
        << "asked" << "plugin made";
    QTest::newRow("script-opens-window") << int(QWebSettings::JavascriptCanOpenWindows) << false << "home"
                                         << "window.answer = String(window.open('about:blank'));" << "undefined"
                                         << "";
    QTest::newRow("script-pastes") << int(QWebSettings::JavascriptCanAccessClipboard) << false << "home"
                                   << "window.answer = String(document.execCommand('paste'));" << "false"
                                   << "true";
    QTest::newRow("webgl-context")
        << int(QWebSettings::WebGLEnabled) << false << "home"
        << "var c = document.createElement('canvas');"
           " window.answer = String(c.getContext('webgl') || c.getContext('experimental-webgl'));"
        << "null" << "[object WebGLRenderingContext]";
    QTest::newRow("local-page-reads-other-server")
        << int(QWebSettings::LocalContentCanAccessRemoteUrls) << false << "file"
        << xhr.arg(QString::fromLatin1(m_remote.base() + "/data")) << "refused" << "200 remote data";
    // What the local page may still do: ask the homepage's own server.
    QTest::newRow("local-page-reads-homepage-server")
        << int(QWebSettings::LocalContentCanAccessRemoteUrls) << false << "file"
        << xhr.arg(QStringLiteral("http://localhost:%1/data").arg(m_home.port())) << "200 home data" << "";
    QTest::newRow("reflected-script")
        << int(QWebSettings::XSSAuditingEnabled) << true << "echo:<script>window.answer = 'ran';</script>"
        << "if (window.answer === undefined) window.answer = 'not run';" << "not run" << "ran";
}

void tst_PageCapabilities::refused()
{
    QFETCH(int, attribute);
    QFETCH(bool, on);
    QFETCH(QString, document);
    QFETCH(QString, script);
    QFETCH(QString, answer);
    QFETCH(QString, answerIfGranted);
    if (attribute == QWebSettings::WebGLEnabled) {
        // WebGL needs the display's OpenGL, which tests on a display go
        // without: its driver keeps blocks for the process that the leak
        // checker cannot name, so this row's process does not look for leaks.
        QProcessEnvironment env;
        env.insert(QStringLiteral("HP_XVFB_OPENGL"), QStringLiteral("1"));
        env.insert(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":detect_leaks=0"));
        HP_RUN_IN_CHILD(env);
    }
    QVERIFY2(tab().mainView(), "no homepage tab");
    QWebSettings* settings = tab().mainView()->page()->settings();
    const auto which = QWebSettings::WebAttribute(attribute);
    QCOMPARE(settings->testAttribute(which), on);

    QVERIFY2(loadDocument(document), qPrintable(document));
    QCOMPARE(probe(script), answer);

    if (answerIfGranted.isEmpty())
        return;
    settings->setAttribute(which, !on);
    const auto restore = qScopeGuard([settings, which, on] { settings->setAttribute(which, on); });
    QVERIFY2(loadDocument(document), qPrintable(document));
    QCOMPARE(probe(script), answerIfGranted);
}

bool tst_PageCapabilities::loadDocument(const QString& document)
{
    QUrl url;
    if (document == QLatin1String("home")) {
        url = m_home.url("/home.html");
        url.setHost(QStringLiteral("localhost"));
    } else if (document == QLatin1String("file")) {
        url = QUrl::fromLocalFile(hptest::appDir() + QStringLiteral("/addins/homepage/probe.html"));
    } else {
        url = m_home.url("/echo");
        url.setHost(QStringLiteral("localhost"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("q"), document.mid(document.indexOf(QLatin1Char(':')) + 1));
        url.setQuery(query);
    }
    QSignalSpy finished(tab().mainView(), &QWebView::loadFinished);
    tab().mainView()->load(url);
    return hptest::waitForSignal(finished) && finished.first().first().toBool();
}

QString tst_PageCapabilities::probe(const QString& script)
{
    m_plugins.made = 0;
    QWebFrame* frame = tab().mainView()->page()->mainFrame();
    frame->evaluateJavaScript(script);
    const QString read = QStringLiteral("window.answer === undefined ? '' : String(window.answer)");
    QString answer;
    for (int i = 0; i < 100 && answer.isEmpty(); ++i) {
        answer = frame->evaluateJavaScript(read).toString();
        if (answer.isEmpty())
            QTest::qWait(50);
    }
    return m_plugins.made > 0 ? QStringLiteral("plugin made") : answer;
}

HP_TEST_MAIN_XVFB(tst_PageCapabilities)
#include "tst_pagecapabilities.moc"
