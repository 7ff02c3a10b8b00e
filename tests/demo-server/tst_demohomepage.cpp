#include "hptest.h"
#include "kdemocatalog.h"
#include "kdemoserver.h"
#include "ktestclock.h"
#include "ktestserver.h"
#include "kurlrecorder.h"

#include "config/khomepagesettings.h"
#include "plugin/khomepage.h"
#include "storage/krecentpins.h"
#include "storage/kwrittenfiles.h"
#include "web/kwebview.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxsubwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QStandardPaths>
#include <QUrlQuery>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <algorithm>
#include <memory>

// The real plugin in the real shell window, against the demo homepage and
// template store, driven through the pages as a user would click them.

namespace {

const QByteArray kSlow = "1006";    // annual report, delivered slowly, no zipped copy
const QByteArray kLetter = "1001";  // business letter, with a zipped copy
const QByteArray kBudget = "2001";  // monthly budget, a spreadsheet template
const QByteArray kExpenses = "2004"; // travel expense report, another spreadsheet template
const QByteArray kPack = "9001";    // the template collection
const QByteArray kLost = "1005";    // lesson plan, which the store has lost

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

QWebFrame* frame()
{
    return tab().mainView() ? tab().mainView()->page()->mainFrame() : nullptr;
}

// For messages: the address of the main view's page.
QString pageUrl()
{
    return frame() ? frame()->url().toString() : QStringLiteral("(no main view)");
}

QVariant js(const QString& script)
{
    QWebFrame* f = frame();
    return f ? f->evaluateJavaScript(script) : QVariant();
}

bool exists(const QString& selector)
{
    return js(QStringLiteral("document.querySelector(%1) !== null").arg(QLatin1Char('"') + selector + QLatin1Char('"')))
        .toBool();
}

QString text(const QString& selector)
{
    return js(QStringLiteral("(function(){var n=document.querySelector(\"%1\");return n?n.textContent:'';})()")
                  .arg(selector))
        .toString()
        .trimmed();
}

// Waits until the local page stands in for the online one and its script
// has run: its texts are set by the script after the markup is parsed, and
// its load reports no success (it replaces a failed load).
bool waitForLocalPage()
{
    return QTest::qWaitFor(
        [] {
            return js(QStringLiteral("document.body.classList.contains('offline') && typeof window.HP === 'object'"))
                .toBool();
        },
        20000);
}

void click(const QString& selector)
{
    js(QStringLiteral("document.querySelector(\"%1\").click()").arg(selector));
}

// The texts of the elements the selector finds, in document order.
QStringList texts(const QString& selector)
{
    return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll(\"%1\"),"
                             "function(n){return n.textContent.trim();})")
                  .arg(selector))
        .toStringList();
}

QStringList wdidsShown()
{
    return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.tcard'),"
                             "function(c){return c.getAttribute('data-wdid');})"))
        .toStringList();
}

// A description of the element with the keyboard's focus: its id, else its
// classes but those of a state (is-…), with the card or tile it belongs to.
QString focused()
{
    return js(QStringLiteral(
                  "(function(){ var e = document.activeElement; if (!e || e === document.body) return '';"
                  " var d = e.id ? '#' + e.id : [e.tagName.toLowerCase()].concat(e.className.split(' ')"
                  ".filter(function(c){ return c && c.indexOf('is-') !== 0; })).join('.');"
                  " var c = e.closest('[data-path],[data-app],[data-wdid],[data-category]');"
                  " return c && c !== document.body ? d + '@' + (c.getAttribute('data-path') || c.getAttribute('data-app')"
                  " || c.getAttribute('data-wdid') || c.getAttribute('data-category')) : d; })()"))
        .toString();
}

// Whether the focused element draws the page's outline (the engine's own
// ring, style "auto", is no match for it).
bool focusVisible()
{
    return js(QStringLiteral("(function(){ var s = getComputedStyle(document.activeElement);"
                             " return s.outlineStyle === 'solid' && parseFloat(s.outlineWidth) >= 2; })()"))
        .toBool();
}

QList<QMessageBox*> visibleMessages()
{
    QList<QMessageBox*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (box && box->isVisible())
            found << box;
    }
    return found;
}

QString commonSetting(const QString& key)
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                         + QStringLiteral("/brenmoor/common.ini");
    return QSettings(path, QSettings::IniFormat).value(key).toString();
}

QString templateFolder()
{
    return templateDownPath(defaultTemplateDir().absolutePath());
}

// The cloud-account client and its desktop application beside the shell,
// before the shell's application object looks for them.
void installCloudClient()
{
    const QString lib = QStringLiteral("/libdriftcase.so");
    QFile::copy(hptest::stagedAppDir() + lib, hptest::appDir() + lib);
    hptest::writeFile(QStringLiteral("skivdesk"), "");
}

const bool g_cloudClient = (hptest::setPreAppHook(installCloudClient), true);

} // namespace

// Receives what the page hands to the system's handlers.
class tst_DemoHomepage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void gallery();
    void fitsWithoutHorizontalScrolling_data();
    void fitsWithoutHorizontalScrolling();
    void downloadShowsProgressAndOpens();
    void cancelRemovesRunningEntry();
    void zippedCopyAndCollection();
    void lostTemplateFails();
    void templateFolderRoundTrip();
    void startupOptionRoundTrip();
    void lastCategoryRemembered();
    void addToDesktop();
    void accountLoginAndLogout();
    void localPageWhenServerDown();
    void newDocumentTiles();
    void recentDocumentsListed();
    void openRecentDocument();
    void pinRecentDocument();
    void removeRecentDocument();
    void downloadHistory();
    void searchFiltersGallery_data();
    void searchFiltersGallery();
    void keyboard();
    void languages_data();
    void languages();

private:
    const KDemoCatalog::Template& demoTemplate(const QByteArray& wdid) const;
    QString targetOf(const QByteArray& wdid, const QString& folder = QString()) const;
    KxSubWindow* documentTab(const QString& path) const;
    bool waitForGallery();
    // The documents the shell opened once (a list of its own, no pins), the
    // last one deleted since; the homepage shown again. Paths, newest first.
    QStringList seedDocuments();
    QString docCard(const QString& path) const
    {
        return QStringLiteral("#docs .doc-card[data-path='%1']").arg(path);
    }
    int tabCount() const { return m_window->getMdiArea()->tabBarEx()->count(); }
    void closeDocumentTabs();

    std::unique_ptr<KDemoServer> m_server;
    KxMainWindow* m_window = nullptr;
    KTestClock m_clock;
};

void tst_DemoHomepage::initTestCase()
{
    KDemoServer::Options options;
    options.slowMs = 6000;
    options.failing = kLost;
    m_server = std::make_unique<KDemoServer>(options);
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorString()));
    QVERIFY(m_server->start());

    // The installed pages, and a config.ini naming this server: written before
    // the address set is read, once per process.
    const QDir staged(hptest::stagedAppDir() + QStringLiteral("/addins/homepage"));
    const QStringList pages = staged.entryList({"*.html", "*.css", "*.js", "*.png"}, QDir::Files);
    QVERIFY2(pages.contains(QStringLiteral("1033_vrd.html")), qPrintable(staged.path()));
    for (const QString& page : pages)
        QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/") + page, hptest::readFile(staged.filePath(page))));
    QByteArray config;
    for (int language : KDemoServer::languages()) {
        const QByteArray home = m_server->base() + "/home/" + QByteArray::number(language) + '/';
        config += '[' + QByteArray::number(language) + "]\n";
        for (const char* app : {"vrd", "sq", "prz"})
            config += QByteArray(app) + '=' + home + app + ".html?\n";
        config += "appendVersion=true\nappendAppName=true\nappendChannel=true\n";
        config += "url1=" + home + "vrd.html\nurl2=" + home + "sq.html\nurl3=" + home + "prz.html\nurl4=" + home
                  + "templates.html\n";
    }
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), config));
    QVERIFY(hptest::writeFile(QStringLiteral("cfgs/setup.cfg"),
                              "[Version]\nMajorVersion=6\nFirstVersion=2\nSecondVersion=0\nVersion=77\n"));
    QVERIFY(hptest::writeFile(QStringLiteral("cfgs/oem.ini"), "[CollectDetail]\n2=00042.00000001\n"));

    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    KHomepage::instance()->showHomepage();
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
}

void tst_DemoHomepage::cleanupTestCase()
{
    tab().closeWindow();
    delete m_window;
    m_server.reset();
}

void tst_DemoHomepage::init()
{
    // The scripted clicks stand for the user's, a while after the last test's.
    if (tab().mainView())
        m_clock.drive(tab().mainView());
    m_clock.passQuietTime();
    if (!m_server->isRunning())
        QVERIFY(m_server->start());
    if (!exists(QStringLiteral(".tcard"))) {
        js(QStringLiteral("KJsFunctions.navigateToHome()"));
        QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    }
}

bool tst_DemoHomepage::waitForGallery()
{
    return QTest::qWaitFor([] { return exists(QStringLiteral(".tcard a.download")); }, 20000);
}

const KDemoCatalog::Template& tst_DemoHomepage::demoTemplate(const QByteArray& wdid) const
{
    const KDemoCatalog::Template* t = m_server->catalog().find(wdid);
    Q_ASSERT(t);
    return *t;
}

QString tst_DemoHomepage::targetOf(const QByteArray& wdid, const QString& folder) const
{
    const KDemoCatalog::Template& t = demoTemplate(wdid);
    return (folder.isEmpty() ? templateFolder() : folder) + QLatin1Char('/') + t.category + QLatin1Char('/')
           + t.fileName;
}

KxSubWindow* tst_DemoHomepage::documentTab(const QString& path) const
{
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    for (int i = 0; i < bar->count(); ++i) {
        auto* doc = qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget());
        // A template opens as a new document made from it.
        if (doc && (QDir::cleanPath(doc->filePath()) == QDir::cleanPath(path)
                    || QDir::cleanPath(doc->templatePath()) == QDir::cleanPath(path)))
            return doc;
    }
    return nullptr;
}

QStringList tst_DemoHomepage::seedDocuments()
{
    closeDocumentTabs();
    QFile::remove(KxRecentDocuments::defaultFilePath());
    if (const std::optional<QSet<QString>> pins = KRecentPins::instance()->pinned()) {
        for (const QString& path : *pins)
            KRecentPins::instance()->unpin(path);
    }
    const QString folder = hptest::homeDir() + QStringLiteral("/Documents");
    const QStringList names {"minutes.vrd", "budget.sq", "talk.pzd", "old notes.vrd"};
    QStringList paths;
    for (const QString& name : names) {
        const QString path = folder + QLatin1Char('/') + name;
        hptest::writeFile(path, "<html><body><h1>" + name.toUtf8() + "</h1><p>Some text.</p></body></html>");
        m_window->openDocument(path);
        paths.prepend(path);
    }
    closeDocumentTabs();
    QFile::remove(paths.first());
    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    waitForGallery();
    return paths;
}

void tst_DemoHomepage::closeDocumentTabs()
{
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    for (int i = bar->count() - 1; i >= 0; --i) {
        if (qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget()))
            m_window->getMdiArea()->closeTab(bar->subWindowAt(i));
    }
}

void tst_DemoHomepage::gallery()
{
    // The online page of the word processor, with the query the plugin appends.
    const QUrl page = frame()->url();
    QCOMPARE(page.port(), int(m_server->port()));
    QCOMPARE(page.path(), QStringLiteral("/home/%1/vrd.html").arg(KxApplication::instance()->uiLanguageId()));
    const QString footer = text(QStringLiteral("#footer"));
    QVERIFY2(footer.contains(QStringLiteral("6.2.0.77")) && footer.contains(QStringLiteral("(vrd)"))
                 && footer.contains(QStringLiteral("00042.00000001")),
             qPrintable(footer));

    // Every template of the word processor and every collection, each with a
    // picture and a link in the store's protocol.
    QStringList expected;
    for (const KDemoCatalog::Template& t : m_server->catalog().templates()) {
        if (t.app == QLatin1String("vrd") || t.isCollection())
            expected << QString::fromLatin1(t.wdid);
    }
    click(QStringLiteral(".chip[data-category='*']"));
    const QStringList shown = js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('.tcard'),"
                                                "function(c){return c.getAttribute('data-wdid');})"))
                                  .toStringList();
    QCOMPARE(shown, expected);
    QTRY_VERIFY(js(QStringLiteral("Array.prototype.every.call(document.querySelectorAll('.tcard img'),"
                                  "function(i){return i.complete && i.naturalWidth > 0;})"))
                    .toBool());
    for (const QString& wdid : shown) {
        const KDemoCatalog::Template& t = demoTemplate(wdid.toLatin1());
        const QUrl link(js(QStringLiteral("document.querySelector(\".tcard[data-wdid='%1'] a.download\").href").arg(wdid))
                            .toString());
        const QUrlQuery query(link);
        QCOMPARE(query.queryItemValue(QStringLiteral("act")), QStringLiteral("download"));
        QCOMPARE(query.queryItemValue(QStringLiteral("wdid")), wdid);
        QCOMPARE(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), t.fileName);
        QCOMPARE(query.queryItemValue(QStringLiteral("class"), QUrl::FullyDecoded).section(QLatin1Char('/'), -1),
                 t.category);
        QCOMPARE(query.queryItemValue(QStringLiteral("md5")),
                 QString::fromLatin1(QCryptographicHash::hash(t.content, QCryptographicHash::Md5).toHex()));
    }

    // Another application's tab shows its own templates, a category chip narrows them.
    click(QStringLiteral(".tab[data-app='prz']"));
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='3001']")));
    QVERIFY(!exists(QStringLiteral(".tcard[data-wdid='1001']")));
    click(QStringLiteral(".chip[data-category='education']"));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.tcard').length")).toInt(), 1);
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='3002']")));
    click(QStringLiteral(".tab[data-app='vrd']"));
}

void tst_DemoHomepage::fitsWithoutHorizontalScrolling_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024x700") << QSize(1024, 700);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void tst_DemoHomepage::fitsWithoutHorizontalScrolling()
{
    QFETCH(QSize, size);
    tab().activateWindow();
    m_window->resize(size);
    QTRY_COMPARE(m_window->size(), size);
    QTRY_VERIFY(tab().mainView()->width() > 0);
    const QString scroll = QStringLiteral("document.documentElement.scrollWidth <= document.documentElement.clientWidth");
    QTRY_VERIFY2(js(scroll).toBool(), qPrintable(js(QStringLiteral("document.documentElement.scrollWidth + ' > ' + "
                                                                     "document.documentElement.clientWidth"))
                                                     .toString()));
    QCOMPARE(frame()->scrollBarMaximum(Qt::Horizontal), 0);
    m_window->resize(1024, 720);
}

void tst_DemoHomepage::downloadShowsProgressAndOpens()
{
    const QString target = targetOf(kSlow);
    QFile::remove(target);
    js(QStringLiteral("window.getDownListCalls = 0; (function(){ var call = HP.call; HP.call = function(name){"
                      " if (name === 'GetDownList') window.getDownListCalls += 1;"
                      " return call.apply(HP, arguments); }; })()"));

    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kSlow)));
    QTRY_VERIFY(exists(QStringLiteral("#downloads .dl-item[data-wdid='%1'] .progress .progress-bar").arg(QString::fromLatin1(kSlow))));
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='%1'] .mini-progress").arg(QString::fromLatin1(kSlow))));
    QTRY_VERIFY_WITH_TIMEOUT(exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open")
                                        .arg(QString::fromLatin1(kSlow))),
                             30000);
    QVERIFY(!exists(QStringLiteral("#downloads .dl-item")));
    QVERIFY(!exists(QStringLiteral("#recent .recent-item.is-deleted[data-wdid='%1']").arg(QString::fromLatin1(kSlow))));
    QVERIFY(exists(QStringLiteral(".tcard[data-wdid='%1'] button.open").arg(QString::fromLatin1(kSlow))));
    QCOMPARE(text(QStringLiteral("#recent .recent-item[data-wdid='%1'] .recent-name").arg(QString::fromLatin1(kSlow))),
             QStringLiteral("Annual report"));

    QCOMPARE(hptest::readFile(target), demoTemplate(kSlow).content);
    KxSubWindow* doc = documentTab(target);
    QVERIFY2(doc, qPrintable(target));
    QVERIFY2(doc->displayedText().contains(QStringLiteral("Annual report")), qPrintable(doc->displayedText()));

    // Polled while it ran, and no more now that nothing runs.
    const int calls = js(QStringLiteral("window.getDownListCalls")).toInt();
    QVERIFY2(calls > 1, qPrintable(QStringLiteral("GetDownList polled %1 times").arg(calls)));
    QTest::qWait(1500);
    QCOMPARE(js(QStringLiteral("window.getDownListCalls")).toInt(), calls);
}

void tst_DemoHomepage::cancelRemovesRunningEntry()
{
    const QString wdid = QString::fromLatin1(kSlow);
    const QString target = targetOf(kSlow);
    QFile::remove(target);
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(wdid));
    QTRY_VERIFY(exists(QStringLiteral("#downloads .dl-item[data-wdid='%1'] button.cancel").arg(wdid)));
    click(QStringLiteral("#downloads .dl-item[data-wdid='%1'] button.cancel").arg(wdid));

    QTRY_VERIFY(!exists(QStringLiteral("#downloads .dl-item")));
    QCOMPARE(js(QStringLiteral("homepageapi.GetDownList(10)")).toString(), QString());
    QTRY_VERIFY(exists(QStringLiteral("#recent .recent-item.is-deleted[data-wdid='%1']").arg(wdid)));
    QCOMPARE(text(QStringLiteral("#recent .recent-item[data-wdid='%1'] .recent-state").arg(wdid)),
             QStringLiteral("Cancelled"));
    QVERIFY(!exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open").arg(wdid)));
    QVERIFY2(!QFile::exists(target), qPrintable(QStringLiteral("still there: ") + target));
}

void tst_DemoHomepage::zippedCopyAndCollection()
{
    // A template with a zipped copy arrives unpacked under its own name.
    const QString letter = targetOf(kLetter);
    QFile::remove(letter);
    click(QStringLiteral(".tab[data-app='vrd']"));
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kLetter)));
    QTRY_VERIFY(documentTab(letter));
    QCOMPARE(hptest::readFile(letter), demoTemplate(kLetter).content);
    QVERIFY2(m_server->server().requestCount("/files/business-letter.vrt.zip") >= 1,
             "the zipped copy was not asked for");

    // A collection stays the zip package it is and opens no document.
    const QString pack = targetOf(kPack);
    const int tabs = m_window->getMdiArea()->tabBarEx()->count();
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kPack)));
    QTRY_VERIFY(exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open").arg(QString::fromLatin1(kPack))));
    QCOMPARE(hptest::readFile(pack), demoTemplate(kPack).content);
    QVERIFY2(hptest::readFile(pack).startsWith("PK"), qPrintable(pack + QStringLiteral(" is no zip package")));
    QCOMPARE(m_window->getMdiArea()->tabBarEx()->count(), tabs);

    // What the user sees of it: one notice that says it has arrived, and where.
    QTRY_COMPARE(visibleMessages().size(), 1);
    QMessageBox* arrived = visibleMessages().first();
    QCOMPARE(arrived->objectName(), QStringLiteral("homepageCollectionNotice"));
    QVERIFY2(arrived->text().contains(QFileInfo(pack).fileName())
                 && arrived->text().contains(QDir::toNativeSeparators(QFileInfo(pack).absolutePath())),
             qPrintable(arrived->text()));
    arrived->button(QMessageBox::Ok)->click();
    QTRY_VERIFY(visibleMessages().isEmpty());

    // Open, with no program for zip files here: one message, the suite's, which
    // says where the file is; the page adds none of its own.
    for (const QString& open : {QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open"),
                                QStringLiteral(".tcard[data-wdid='%1'] .open")}) {
        const QString button = open.arg(QString::fromLatin1(kPack));
        QVERIFY2(exists(button), qPrintable(button));
        click(button);
        QTRY_COMPARE(visibleMessages().size(), 1);
        QMessageBox* message = visibleMessages().first();
        QCOMPARE(message->objectName(), QStringLiteral("homepageNotice"));
        QVERIFY2(message->text().contains(QDir::toNativeSeparators(QFileInfo(pack).absolutePath())),
                 qPrintable(message->text()));
        QTest::qWait(100);
        QCOMPARE(visibleMessages().size(), 1);
        QCOMPARE(text(QStringLiteral("#recent-msg")), QString());
        QVERIFY2(!exists(QStringLiteral("#toast.is-shown.is-error")), qPrintable(text(QStringLiteral("#toast"))));
        message->button(QMessageBox::Ok)->click();
        QTRY_VERIFY(visibleMessages().isEmpty());
    }
}

// What the unattended demo shows of a failed download.
void tst_DemoHomepage::lostTemplateFails()
{
    const QString target = targetOf(kLost);
    QStringList messages;
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&messages] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box && box->isVisible() && box->button(QMessageBox::Ok)) {
                messages << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
    answerer.start(20);
    click(QStringLiteral(".tab[data-app='vrd']"));
    click(QStringLiteral(".chip[data-category='*']"));
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kLost)));
    QTRY_COMPARE_WITH_TIMEOUT(messages.size(), 1, 10000);
    // The title the page shows, which the store's link carries, and the file.
    QCOMPARE(messages.first(), QStringLiteral("Failed in downloading \"%1\" (%2).")
                                   .arg(demoTemplate(kLost).titles.value(QStringLiteral("en")), demoTemplate(kLost).fileName));
    QCOMPARE(m_server->server().requestCount("/store/t/" + kLost), 1);
    QVERIFY2(!QFile::exists(target), qPrintable(target + QStringLiteral(" was written")));
    // Listed as what it is, not as a download whose file went missing.
    const QString item = QStringLiteral("#recent .recent-item[data-wdid='%1']").arg(QString::fromLatin1(kLost));
    QTRY_VERIFY(exists(item));
    QCOMPARE(text(item + QStringLiteral(" .recent-state")), QStringLiteral("Download failed"));
    QVERIFY(!exists(item + QStringLiteral(" button.open")));
}

void tst_DemoHomepage::templateFolderRoundTrip()
{
    QTemporaryDir chosen;
    QVERIFY2(chosen.isValid(), qPrintable(chosen.errorString()));
    const QString folder = chosen.path();
    const auto answered = std::make_shared<QString>();
    hptest::answerNextModal([folder, answered](QWidget* w) {
        *answered = QString::fromLatin1(w->metaObject()->className());
        // Anything else is closed, so that the page's call returns.
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        dialog->setDirectory(folder);
        static_cast<QDialog*>(dialog)->accept();
    });
    click(QStringLiteral("#folder-change"));
    QCOMPARE(*answered, QStringLiteral("QFileDialog"));

    QCOMPARE(text(QStringLiteral("#folder-path")), folder);
    const QString freeSpace = text(QStringLiteral("#folder-free"));
    QVERIFY2(freeSpace.contains(QRegularExpression(QStringLiteral("^\\d+(\\.\\d)? [KMGTP]?B free$"))),
             qPrintable(freeSpace));
    QVERIFY2(!text(QStringLiteral("#folder-msg")).isEmpty(), "no message after the folder change");
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/TemplateDownPath")), folder);

    // New downloads land there.
    click(QStringLiteral(".tab[data-app='sq']"));
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kBudget)));
    QTRY_VERIFY2(QFile::exists(targetOf(kBudget, folder)), qPrintable(targetOf(kBudget, folder)));

    // A cancelled dialog keeps the folder.
    hptest::answerNextModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    click(QStringLiteral("#folder-change"));
    QCOMPARE(text(QStringLiteral("#folder-path")), folder);

    click(QStringLiteral("#folder-reset"));
    QCOMPARE(text(QStringLiteral("#folder-path")), defaultTemplateDir().absolutePath());
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/TemplateDownPath")), defaultTemplateDir().absolutePath());
    QFile::remove(targetOf(kBudget, folder));
}

void tst_DemoHomepage::startupOptionRoundTrip()
{
    const bool before = js(QStringLiteral("document.getElementById('autostart').checked")).toBool();
    QCOMPARE(before, js(QStringLiteral("homepageapi.getAutoStartTemplate()")).toBool());

    click(QStringLiteral("#autostart"));
    QCOMPARE(js(QStringLiteral("document.getElementById('autostart').checked")).toBool(), !before);
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/StartWithBlank")), before ? QStringLiteral("1") : QStringLiteral("0"));
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/StartWithHome")), before ? QStringLiteral("0") : QStringLiteral("1"));

    click(QStringLiteral("#autostart"));
    QCOMPARE(js(QStringLiteral("document.getElementById('autostart').checked")).toBool(), before);
    QCOMPARE(commonSetting(QStringLiteral("vrdhomeoptions/StartWithBlank")), before ? QStringLiteral("0") : QStringLiteral("1"));
}

void tst_DemoHomepage::lastCategoryRemembered()
{
    click(QStringLiteral(".tab[data-app='vrd']"));
    click(QStringLiteral(".chip[data-category='personal']"));
    const QString stored = js(QStringLiteral("homepageapi.localstorageGet('lastCategory.vrd')")).toString();
    QVERIFY2(stored.startsWith(QStringLiteral("['vrd/personal', '")), qPrintable(stored));

    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    QVERIFY(exists(QStringLiteral(".chip.is-active[data-category='personal']")));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('.tcard').length")).toInt(), 2);
    click(QStringLiteral(".chip[data-category='*']"));
}

void tst_DemoHomepage::addToDesktop()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString link = desktop + QStringLiteral("/Word Processor templates.desktop");
    QFile::remove(link);
    // A page load of its own, which no load an earlier test asked for replaces while the shortcut is made.
    QSignalSpy loaded(tab().mainView(), &QWebView::loadFinished);
    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(loaded.cbegin(), loaded.cend(), [](const QList<QVariant>& a) { return a.value(0).toBool(); }),
                             20000);
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    js(QStringLiteral("window.tstShortcuts = []; window.addEventListener('shortcutresult', function (e) {"
                      " window.tstShortcuts.push(document.getElementById('toast').textContent); }, false)"));
    click(QStringLiteral("#shortcut"));
    QCOMPARE(text(QStringLiteral("#toast")), QStringLiteral("A shortcut to this page is being added to your desktop."));
    // The page hears when it is there, and says so.
    QTRY_COMPARE_WITH_TIMEOUT(js(QStringLiteral("window.tstShortcuts.length")).toInt(), 1, 20000);
    QCOMPARE(js(QStringLiteral("window.tstShortcuts[0]")).toString(),
             QStringLiteral("The shortcut \"Word Processor templates\" is on your desktop now."));
    QVERIFY(QFile::exists(link));
    const QByteArray shortcut = hptest::readFile(link);
    QVERIFY2(shortcut.contains("\nType=Link\n"), shortcut.constData());
    QVERIFY2(shortcut.contains("\nURL=" + frame()->url().toEncoded() + "\n"), shortcut.constData());
    // The store's icon file, stored as PNG.
    const QByteArray iconLine = shortcut.mid(shortcut.indexOf("\nIcon=") + 6).split('\n').first();
    QVERIFY2(hptest::readFile(QString::fromUtf8(iconLine)).startsWith("\x89PNG"), iconLine.constData());
}

void tst_DemoHomepage::accountLoginAndLogout()
{
    QCOMPARE(js(QStringLiteral("homepageapi.skivCheckLogined()")).toString().left(13), QStringLiteral("['ok','false'"));
    QVERIFY(exists(QStringLiteral("#account button.login")));
    click(QStringLiteral("#account button.login"));

    // The client's login window: the user types a name and logs in.
    QWidget* window = nullptr;
    QTRY_VERIFY((window = [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->findChild<QLineEdit*>(QStringLiteral("userName")))
                return w;
        }
        return static_cast<QWidget*>(nullptr);
    }()));
    window->findChild<QLineEdit*>(QStringLiteral("userName"))->setText(QStringLiteral("Ann O'Hara"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("login")), Qt::LeftButton);
    QTRY_COMPARE(text(QStringLiteral("#account .account-name")), QStringLiteral("Ann O'Hara"));
    QVERIFY2(text(QStringLiteral("#toast")).contains(QStringLiteral("Ann O'Hara")),
             qPrintable(text(QStringLiteral("#toast"))));

    // The member page goes to the system's browser, returning to this page.
    {
        KUrlRecorder browser({QStringLiteral("http")});
        click(QStringLiteral("#account button.member"));
        QCOMPARE(browser.urls(), QList<QUrl> {frame()->url()});
    }

    click(QStringLiteral("#account button.logout"));
    QTRY_VERIFY(exists(QStringLiteral("#account button.login")));
    QVERIFY(!exists(QStringLiteral("#account .account-name")));
}

void tst_DemoHomepage::localPageWhenServerDown()
{
    // Something downloaded earlier in this run.
    const QString expenses = targetOf(kExpenses);
    QFile::remove(expenses);
    click(QStringLiteral(".tab[data-app='sq']"));
    click(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kExpenses)));
    QTRY_VERIFY(documentTab(expenses));
    m_window->getMdiArea()->closeTab(qobject_cast<QMdiSubWindow*>(documentTab(expenses)->parentWidget()));
    QTRY_VERIFY(!documentTab(expenses));

    m_server->stop();
    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    QVERIFY2(waitForLocalPage(), qPrintable(QStringLiteral("no local page at ") + pageUrl()));
    QVERIFY2(exists(QStringLiteral("body.offline #retry")), qPrintable(pageUrl()));
    QVERIFY(!exists(QStringLiteral("body.no-api")));
    QCOMPARE(text(QStringLiteral(".card h1")), QStringLiteral("The online homepage cannot be reached"));
    // Its look came from the plugin folder.
    QTRY_COMPARE(js(QStringLiteral("document.querySelector('img.logo').naturalWidth")).toInt(), 48);
    QCOMPARE(js(QStringLiteral("getComputedStyle(document.querySelector('.card')).textAlign")).toString(),
             QStringLiteral("center"));

    // What was downloaded in this run is listed and opens.
    const QString wdid = QString::fromLatin1(kExpenses);
    QVERIFY(exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open").arg(wdid)));
    QVERIFY(exists(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.show").arg(wdid)));
    QCOMPARE(text(QStringLiteral("#recent .recent-item[data-wdid='%1'] .recent-name").arg(wdid)),
             QFileInfo(expenses).fileName());
    click(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.open").arg(wdid));
    QTRY_VERIFY(documentTab(expenses));
    {
        KUrlRecorder fileBrowser({QStringLiteral("file")});
        click(QStringLiteral("#recent .recent-item[data-wdid='%1'] button.show").arg(wdid));
        QCOMPARE(fileBrowser.urls().size(), 1);
        QCOMPARE(QDir::cleanPath(fileBrowser.urls().first().toLocalFile()), QFileInfo(expenses).absolutePath());
    }
    QCOMPARE(text(QStringLiteral("#folder-path")), templateFolder());

    // New documents need no network: the tile's link is the suite's, not the server's.
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#new-tiles .new-tile').length")).toInt(), 3);
    QVERIFY(exists(QStringLiteral("#documents-panel #docs")));
    const int tabs = m_window->getMdiArea()->tabBarEx()->count();
    click(QStringLiteral("#new-tiles .new-tile[data-app='vrd']"));
    QTRY_COMPARE(m_window->getMdiArea()->tabBarEx()->count(), tabs + 1);
    QVERIFY(exists(QStringLiteral("body.offline")));

    // Retry brings the online page back once the server answers again.
    QVERIFY(m_server->start());
    click(QStringLiteral("#retry"));
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
}

// A tile per application, this one's first; its own makes the blank
// document in this window through the link the suite acts on.
void tst_DemoHomepage::newDocumentTiles()
{
    QCOMPARE(js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#new-tiles .new-tile'),"
                               "function(t){return t.getAttribute('data-app');})"))
                 .toStringList(),
             (QStringList {"vrd", "sq", "prz"}));
    QCOMPARE(texts(QStringLiteral("#new-tiles .new-label")),
             (QStringList {"New document", "New spreadsheet", "New presentation"}));
    const QUrl link(js(QStringLiteral("document.querySelector(\"#new-tiles .new-tile[data-app='vrd']\").href")).toString());
    QCOMPARE(QUrlQuery(link).queryItemValue(QStringLiteral("act")), QStringLiteral("newdoc"));
    QTRY_VERIFY(js(QStringLiteral("Array.prototype.every.call(document.querySelectorAll('#new-tiles img'),"
                                  "function(i){return i.complete && i.naturalWidth > 0;})"))
                    .toBool());

    const int tabs = tabCount();
    click(QStringLiteral("#new-tiles .new-tile[data-app='vrd']"));
    QTRY_COMPARE(tabCount(), tabs + 1);
    auto* doc = qobject_cast<KxSubWindow*>(m_window->getMdiArea()->tabBarEx()->currentSubWindow()->widget());
    QVERIFY2(doc && doc->filePath().isEmpty() && doc->templatePath().isEmpty(), "the new tab is no blank document");
    QCOMPARE(text(QStringLiteral("#new-msg")), QString());

    // The spreadsheet is not installed beside this test's shell.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^no blank document of")));
    click(QStringLiteral("#new-tiles .new-tile[data-app='sq']"));
    QCOMPARE(text(QStringLiteral("#new-msg")), QStringLiteral("The Spreadsheet could not be started."));
    QCOMPARE(tabCount(), tabs + 1);
    closeDocumentTabs();
}

// What the shell opened, newest first, each with the picture of its first
// page; a file gone since is greyed and cannot be opened.
void tst_DemoHomepage::recentDocumentsListed()
{
    const QStringList paths = seedDocuments();
    QTRY_COMPARE(js(QStringLiteral("document.querySelectorAll('#docs .doc-card').length")).toInt(), 4);
    QVERIFY(!exists(QStringLiteral("#docs-empty:not([style*='none'])")));
    QStringList names = texts(QStringLiteral("#docs .doc-name"));
    names.sort();
    QCOMPARE(names, (QStringList {"budget.sq", "minutes.vrd", "old notes.vrd", "talk.pzd"}));
    for (const QString& path : paths.mid(1)) {
        const QString card = docCard(path);
        QVERIFY2(exists(card + QStringLiteral(":not(.is-missing) button.open:not([disabled])")), qPrintable(path));
        QTRY_VERIFY2(js(QStringLiteral("(function(){ var i = document.querySelector(\"%1 .doc-thumb img\");"
                                       " return i.src.indexOf('data:image/png;base64,') === 0 && i.complete"
                                       " && i.naturalWidth > 0; })()")
                            .arg(card))
                         .toBool(),
                     qPrintable(path + QStringLiteral(" shows no thumbnail")));
        QCOMPARE(text(card + QStringLiteral(" .doc-folder")), QStringLiteral("Documents"));
        QCOMPARE(text(card + QStringLiteral(" .doc-time")), QStringLiteral("Just now"));
    }
    const QString gone = docCard(paths.first());
    QVERIFY2(exists(gone + QStringLiteral(".is-missing")), "the deleted file is not greyed");
    QVERIFY(exists(gone + QStringLiteral(" button.open[disabled]")));
    QCOMPARE(text(gone + QStringLiteral(" .doc-time")), QStringLiteral("Moved or deleted"));
    // Without a thumbnail, the picture of its application.
    QTRY_VERIFY(js(QStringLiteral("(function(){ var i = document.querySelector(\"%1 .doc-thumb img\");"
                                  " return /icons\\/dedoru6-vrd\\.svg$/.test(i.src) && i.naturalWidth > 0; })()")
                       .arg(gone))
                    .toBool());
    const int tabs = tabCount();
    click(gone + QStringLiteral(" .doc-thumb"));
    QCOMPARE(tabCount(), tabs);
}

void tst_DemoHomepage::openRecentDocument()
{
    const QStringList paths = seedDocuments();
    const QString minutes = paths.last();
    QTRY_VERIFY(exists(docCard(minutes) + QStringLiteral(" button.open")));
    click(docCard(minutes) + QStringLiteral(" button.open"));
    QTRY_VERIFY2(documentTab(minutes), qPrintable(minutes));
    QCOMPARE(text(QStringLiteral("#docs-msg")), QString());
    // Used just now: the first of the list.
    QTRY_COMPARE(js(QStringLiteral("document.querySelector('#docs .doc-card').getAttribute('data-path')")).toString(),
                 minutes);
    closeDocumentTabs();

    // Gone between the listing and the click: nothing opens, the card greys.
    const QString talk = paths.at(1);
    QVERIFY(QFile::remove(talk));
    const int tabs = tabCount();
    click(docCard(talk) + QStringLiteral(" button.open"));
    QCOMPARE(tabCount(), tabs);
    QVERIFY2(exists(docCard(talk) + QStringLiteral(".is-missing")), "the file that went is not greyed");
    QCOMPARE(text(QStringLiteral("#docs-msg")),
             QStringLiteral("This document could not be opened. It may have been moved or deleted."));
}

// A pinned document comes first, marked, and stays first when the page loads again.
void tst_DemoHomepage::pinRecentDocument()
{
    seedDocuments();
    QTRY_COMPARE(js(QStringLiteral("document.querySelectorAll('#docs .doc-card').length")).toInt(), 4);
    const QString last = js(QStringLiteral("document.querySelector('#docs .doc-card:last-child').getAttribute('data-path')"))
                             .toString();
    QVERIFY(exists(docCard(last) + QStringLiteral(" button.pin[aria-label='Pin'][aria-pressed='false']")));
    click(docCard(last) + QStringLiteral(" button.pin"));

    const QString first = QStringLiteral("#docs .doc-card:first-child");
    QCOMPARE(js(QStringLiteral("document.querySelector('%1').getAttribute('data-path')").arg(first)).toString(), last);
    QVERIFY(exists(first + QStringLiteral(".is-pinned .pin-mark")));
    QVERIFY(exists(first + QStringLiteral(" button.pin.is-on[aria-label='Unpin'][aria-pressed='true']")));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#docs .pin-mark').length")).toInt(), 1);
    QCOMPARE(KRecentPins::instance()->pinned().value_or(QSet<QString>()), QSet<QString> {last});

    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    QTRY_COMPARE(js(QStringLiteral("document.querySelector('%1').getAttribute('data-path')").arg(first)).toString(), last);
    QVERIFY(exists(first + QStringLiteral(".is-pinned")));

    click(first + QStringLiteral(" button.pin"));
    QVERIFY(!exists(QStringLiteral("#docs .pin-mark")));
    QCOMPARE(KRecentPins::instance()->pinned().value_or(QSet<QString> {QStringLiteral("?")}), QSet<QString>());
}

// Off the list, for good; the file stays.
void tst_DemoHomepage::removeRecentDocument()
{
    const QStringList paths = seedDocuments();
    const QString budget = paths.at(2);
    QTRY_VERIFY(exists(docCard(budget)));
    const QByteArray content = hptest::readFile(budget);
    click(docCard(budget) + QStringLiteral(" button.remove"));

    QVERIFY(!exists(docCard(budget)));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#docs .doc-card').length")).toInt(), 3);
    QCOMPARE(hptest::readFile(budget), content);
    QVERIFY2(!hptest::readFile(KxRecentDocuments::defaultFilePath()).contains("budget.sq"), "still in the desktop's list");
    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    QTRY_COMPARE(js(QStringLiteral("document.querySelectorAll('#docs .doc-card').length")).toInt(), 3);
    QVERIFY(!exists(docCard(budget)));

    // The last ones go too, the greyed one included; then the list says so.
    for (int i = 0; i < 3; ++i)
        click(QStringLiteral("#docs .doc-card button.remove"));
    QVERIFY(!exists(QStringLiteral("#docs .doc-card")));
    QVERIFY(exists(QStringLiteral("#docs-empty:not([style*='none'])")));
    QCOMPARE(text(QStringLiteral("#docs-empty")),
             QStringLiteral("No recent documents yet. Documents you open or save appear here."));
}

// Templates downloaded in an earlier run are listed with this run's, and
// open and show through the paths of the history.
void tst_DemoHomepage::downloadHistory()
{
    const KDemoCatalog::Template& resume = demoTemplate("1003");
    const QString earlier = targetOf("1003");
    const QString gone = templateFolder() + QStringLiteral("/personal/gone.dot");
    for (const QString& path : {earlier, gone}) {
        KWrittenFiles::Entry e;
        e.path = path;
        e.md5 = KWrittenFiles::md5Hex(resume.content);
        e.wdid = path == earlier ? QStringLiteral("1003") : QStringLiteral("1004");
        e.name = QFileInfo(path).fileName();
        e.category = QStringLiteral("personal");
        e.time = QDateTime::currentDateTime().addDays(-2);
        QVERIFY(KWrittenFiles::instance()->record(e));
    }
    QVERIFY(hptest::writeFile(earlier, resume.content));
    QFile::remove(gone);
    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));

    const QString item = QStringLiteral("#recent .recent-item.is-history[data-path='%1']").arg(earlier);
    QTRY_VERIFY2(exists(item), qPrintable(earlier));
    // This run never downloaded it: the identifier alone opens nothing.
    QCOMPARE(js(QStringLiteral("homepageapi.OpenFileOrFileSet('1003', false)")), QVariant(false));
    QCOMPARE(text(item + QStringLiteral(" .recent-name")), QString::fromUtf8("Résumé"));
    QCOMPARE(text(item + QStringLiteral(" .recent-state")), QString::fromUtf8("personal · 2 days ago"));
    click(item + QStringLiteral(" button.open"));
    QTRY_VERIFY2(documentTab(earlier), qPrintable(earlier));
    {
        KUrlRecorder fileBrowser({QStringLiteral("file")});
        click(item + QStringLiteral(" button.show"));
        QTRY_COMPARE(fileBrowser.urls().size(), 1);
        QCOMPARE(QDir::cleanPath(fileBrowser.urls().first().toLocalFile()), QFileInfo(earlier).absolutePath());
    }
    const QString missing = QStringLiteral("#recent .recent-item.is-history.is-deleted[data-path='%1']").arg(gone);
    QVERIFY2(exists(missing), qPrintable(gone));
    QVERIFY(!exists(missing + QStringLiteral(" button")));
    closeDocumentTabs();
}

void tst_DemoHomepage::searchFiltersGallery_data()
{
    QTest::addColumn<QString>("category"); // chosen before typing
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown");

    QTest::newRow("title") << "*" << "letter" << QStringList {"1001"};
    QTest::newRow("title-any-case") << "*" << "MINUTES" << QStringList {"1002"};
    QTest::newRow("category") << "*" << "personal" << QStringList {"1003", "1004"};
    QTest::newRow("words-in-any-order") << "*" << "report annual" << QStringList {"1006"};
    QTest::newRow("title-and-category") << "*" << "business plan" << QStringList();
    QTest::newRow("accented-title") << "*" << QString::fromUtf8("résumé") << QStringList {"1003"};
    QTest::newRow("collection") << "*" << "starter" << QStringList {"9001"};
    // A search looks through every category of the application.
    QTest::newRow("from-another-category") << "education" << "letter" << QStringList {"1001"};
    QTest::newRow("nothing") << "*" << "zebra" << QStringList();
}

// Typing narrows the gallery at each key; clearing the box gives it all back.
void tst_DemoHomepage::searchFiltersGallery()
{
    QFETCH(QString, category);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    click(QStringLiteral(".tab[data-app='vrd']"));
    click(QStringLiteral(".chip[data-category='*']"));
    const QStringList all = wdidsShown();
    click(QStringLiteral(".chip[data-category='%1']").arg(category));

    tab().activateWindow();
    js(QStringLiteral("document.getElementById('search').focus()"));
    QStringList previous = all;
    for (const QChar key : typed) {
        // As a keyboard types it, also a letter beyond ASCII.
        QTest::sendKeyEvent(QTest::Click, tab().mainView(), Qt::Key_unknown, QString(key), Qt::NoModifier);
        const QStringList now = wdidsShown();
        for (const QString& wdid : now)
            QVERIFY2(previous.contains(wdid), qPrintable(wdid + QStringLiteral(" came back at ") + key));
        previous = now;
    }
    QCOMPARE(js(QStringLiteral("document.getElementById('search').value")).toString(), typed);
    QCOMPARE(wdidsShown(), shown);
    QVERIFY(exists(QStringLiteral(".chip.is-active[data-category='*']")));
    QCOMPARE(text(QStringLiteral("#no-matches > span")),
             shown.isEmpty() ? QString::fromUtf8("No templates match “%1”.").arg(typed) : QString());

    // Escape empties the box and every template is back.
    QTest::keyClick(tab().mainView(), Qt::Key_Escape);
    QCOMPARE(js(QStringLiteral("document.getElementById('search').value")).toString(), QString());
    QCOMPARE(wdidsShown(), all);
    QVERIFY(!exists(QStringLiteral("#no-matches > span")));
}

// Every tile and button is reached with Tab, and shows that it has the
// keyboard; Enter on a tile makes its document.
void tst_DemoHomepage::keyboard()
{
    const QStringList paths = seedDocuments();
    QTRY_VERIFY(exists(docCard(paths.last())));
    tab().activateWindow();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    tab().mainView()->setFocus();
    js(QStringLiteral("document.activeElement && document.activeElement.blur()"));

    QStringList reached;
    QString first;
    bool visible = true;
    for (int i = 0; i < 120; ++i) {
        QTest::keyClick(tab().mainView(), Qt::Key_Tab);
        const QString now = focused();
        if (now.isEmpty() || now == first)
            break;
        if (first.isEmpty())
            first = now;
        reached << now;
        if (!focusVisible()) {
            visible = false;
            qWarning("no visible focus on %s", qPrintable(now));
        }
    }
    const QString minutes = paths.last();
    const QString gone = paths.first();
    for (const QString& expected :
         {QStringLiteral("#shortcut"), QStringLiteral("a.new-tile@vrd"), QStringLiteral("button.new-tile@sq"), QStringLiteral("button.new-tile@prz"),
          QStringLiteral("button.btn.btn-primary.btn-small.open@") + minutes,
          QStringLiteral("button.icon-btn.pin@") + minutes, QStringLiteral("button.icon-btn.remove@") + minutes,
          QStringLiteral("button.icon-btn.pin@") + gone, QStringLiteral("#search"), QStringLiteral("button.tab@vrd"),
          QStringLiteral("button.chip@*"), QStringLiteral("a.btn.btn-primary.btn-small.download@1001"),
          QStringLiteral("#folder-change"), QStringLiteral("#autostart")}) {
        QVERIFY2(reached.contains(expected), qPrintable(expected + QStringLiteral(" not reached: ") + reached.join(' ')));
    }
    // A disabled button is skipped.
    QVERIFY2(!reached.contains(QStringLiteral("button.btn.btn-primary.btn-small.open@") + gone), qPrintable(gone));
    QVERIFY2(visible, "an element with the keyboard's focus shows no outline");

    // From the top of the page to the first tile, and Enter.
    js(QStringLiteral("document.activeElement.blur()"));
    for (int i = 0; i < 5 && focused() != QLatin1String("a.new-tile@vrd"); ++i)
        QTest::keyClick(tab().mainView(), Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("a.new-tile@vrd"));
    const int tabs = tabCount();
    QTest::keyClick(tab().mainView(), Qt::Key_Return);
    QTRY_COMPARE(tabCount(), tabs + 1);
    closeDocumentTabs();

    // Enter on a recent document's Open, and Space on its pin.
    tab().activateWindow();
    js(QStringLiteral("document.querySelector(\"%1 button.pin\").focus()").arg(docCard(minutes)));
    QTest::keyClick(tab().mainView(), Qt::Key_Space);
    QTRY_VERIFY(exists(docCard(minutes) + QStringLiteral(".is-pinned")));
    // The keyboard stays on the same button of the card, now the first.
    QCOMPARE(focused(), QStringLiteral("button.icon-btn.pin@") + minutes);
    QVERIFY(js(QStringLiteral("document.activeElement === document.querySelector(\"%1 button.pin.is-on\")")
                   .arg(docCard(minutes)))
                .toBool());
    js(QStringLiteral("document.querySelector(\"%1 button.open\").focus()").arg(docCard(minutes)));
    QTest::keyClick(tab().mainView(), Qt::Key_Return);
    QTRY_VERIFY2(documentTab(minutes), qPrintable(minutes));
    closeDocumentTabs();
    KRecentPins::instance()->unpin(minutes);
}

void tst_DemoHomepage::languages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("htmlLang");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("downloads");
    QTest::addColumn<QString>("offline");
    QTest::addColumn<QString>("retry");
    // New, the tiles, Recent documents and its empty list, the search box.
    QTest::addColumn<QStringList>("start");
    QTest::newRow("en") << 1033 << "en" << "Word Processor" << "Downloads"
                        << "The online homepage cannot be reached" << "Retry"
                        << QStringLiteral("New|New document|New spreadsheet|New presentation|Recent documents|"
                                          "No recent documents yet. Documents you open or save appear here.|"
                                          "Search templates")
                               .split(QLatin1Char('|'));
    QTest::newRow("zh") << 2052 << "zh-CN" << QString::fromUtf8("文字处理") << QString::fromUtf8("下载任务")
                        << QString::fromUtf8("无法连接在线首页") << QString::fromUtf8("重试")
                        << QString::fromUtf8("新建|新建文档|新建表格|新建演示文稿|最近使用的文档|"
                                             "还没有最近使用的文档。您打开或保存的文档会显示在这里。|搜索模板")
                               .split(QLatin1Char('|'));
    QTest::newRow("ja") << 1041 << "ja" << QString::fromUtf8("ワープロ") << QString::fromUtf8("ダウンロード")
                        << QString::fromUtf8("オンラインのホームページに接続できません") << QString::fromUtf8("再試行")
                        << QString::fromUtf8("新規作成|新規文書|新規スプレッドシート|新規プレゼンテーション|"
                                             "最近使ったドキュメント|最近使ったドキュメントはまだありません。"
                                             "開いたり保存したりしたドキュメントがここに表示されます。|テンプレートを検索")
                               .split(QLatin1Char('|'));
}

void tst_DemoHomepage::languages()
{
    QFETCH(int, language);
    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_TEST_ARGS"), QStringLiteral("--lang %1").arg(language));
    HP_RUN_IN_CHILD(env);
    QFETCH(QString, htmlLang);
    QFETCH(QString, appName);
    QFETCH(QString, downloads);
    QFETCH(QString, offline);
    QFETCH(QString, retry);
    QFETCH(QStringList, start);
    // What the start of both pages says: the same texts online and offline.
    const auto startTexts = [] {
        return QStringList {text(QStringLiteral("#new-panel .section-title"))}
               + texts(QStringLiteral("#new-tiles .new-label"))
               + QStringList {text(QStringLiteral("#documents-panel .section-title")), text(QStringLiteral("#docs-empty"))};
    };

    QVERIFY2(frame()->url().path().startsWith(QStringLiteral("/home/%1/").arg(language)),
             qPrintable(pageUrl()));
    QCOMPARE(js(QStringLiteral("document.documentElement.lang")).toString(), htmlLang);
    QCOMPARE(text(QStringLiteral(".brand .app")), appName);
    QCOMPARE(text(QStringLiteral(".tab[data-app='vrd']")), appName);
    QCOMPARE(text(QStringLiteral("#downloads-panel .panel-title")), downloads);
    QCOMPARE(startTexts() + QStringList {js(QStringLiteral("document.getElementById('search').placeholder")).toString()},
             start);

    m_server->stop();
    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    QVERIFY2(waitForLocalPage(), qPrintable(QStringLiteral("no local page at ") + pageUrl()));
    QVERIFY2(exists(QStringLiteral("body.offline #retry")), qPrintable(pageUrl()));
    QCOMPARE(js(QStringLiteral("document.documentElement.lang")).toString(), htmlLang);
    QCOMPARE(text(QStringLiteral(".brand .app")), appName);
    QCOMPARE(text(QStringLiteral(".card h1")), offline);
    QCOMPARE(text(QStringLiteral("#retry")), retry);
    QCOMPARE(startTexts(), start.mid(0, start.size() - 1));
}

HP_TEST_MAIN(tst_DemoHomepage)
#include "tst_demohomepage.moc"
