#include "hptest.h"
#include "kdemocatalog.h"
#include "kdemoserver.h"
#include "ktestserver.h"
#include "kurlrecorder.h"

#include "config/khomepagesettings.h"
#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxsubwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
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
    void languages_data();
    void languages();

private:
    const KDemoCatalog::Template& demoTemplate(const QByteArray& wdid) const;
    QString targetOf(const QByteArray& wdid, const QString& folder = QString()) const;
    KxSubWindow* documentTab(const QString& path) const;
    bool waitForGallery();

    std::unique_ptr<KDemoServer> m_server;
    KxMainWindow* m_window = nullptr;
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
    QCOMPARE(messages.first(), QStringLiteral("Failed in downloading \"%1\".").arg(demoTemplate(kLost).fileName));
    QCOMPARE(m_server->server().requestCount("/store/t/" + kLost), 1);
    QVERIFY2(!QFile::exists(target), qPrintable(target + QStringLiteral(" was written")));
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
    click(QStringLiteral("#shortcut"));
    QVERIFY2(!text(QStringLiteral("#toast")).isEmpty(), "no toast after Add to desktop");
    QTRY_VERIFY2(QFile::exists(link), qPrintable(QStringLiteral("missing: ") + link));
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

    // Retry brings the online page back once the server answers again.
    QVERIFY(m_server->start());
    click(QStringLiteral("#retry"));
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
}

void tst_DemoHomepage::languages_data()
{
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("htmlLang");
    QTest::addColumn<QString>("appName");
    QTest::addColumn<QString>("downloads");
    QTest::addColumn<QString>("offline");
    QTest::addColumn<QString>("retry");
    QTest::newRow("en") << 1033 << "en" << "Word Processor" << "Downloads"
                        << "The online homepage cannot be reached" << "Retry";
    QTest::newRow("zh") << 2052 << "zh-CN" << QString::fromUtf8("文字处理") << QString::fromUtf8("下载任务")
                        << QString::fromUtf8("无法连接在线首页") << QString::fromUtf8("重试");
    QTest::newRow("ja") << 1041 << "ja" << QString::fromUtf8("ワープロ") << QString::fromUtf8("ダウンロード")
                        << QString::fromUtf8("オンラインのホームページに接続できません") << QString::fromUtf8("再試行");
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

    QVERIFY2(frame()->url().path().startsWith(QStringLiteral("/home/%1/").arg(language)),
             qPrintable(pageUrl()));
    QCOMPARE(js(QStringLiteral("document.documentElement.lang")).toString(), htmlLang);
    QCOMPARE(text(QStringLiteral(".brand .app")), appName);
    QCOMPARE(text(QStringLiteral(".tab[data-app='vrd']")), appName);
    QCOMPARE(text(QStringLiteral("#downloads-panel .panel-title")), downloads);

    m_server->stop();
    js(QStringLiteral("KJsFunctions.navigateToHome()"));
    QVERIFY2(waitForLocalPage(), qPrintable(QStringLiteral("no local page at ") + pageUrl()));
    QVERIFY2(exists(QStringLiteral("body.offline #retry")), qPrintable(pageUrl()));
    QCOMPARE(js(QStringLiteral("document.documentElement.lang")).toString(), htmlLang);
    QCOMPARE(text(QStringLiteral(".brand .app")), appName);
    QCOMPARE(text(QStringLiteral(".card h1")), offline);
    QCOMPARE(text(QStringLiteral("#retry")), retry);
}

HP_TEST_MAIN(tst_DemoHomepage)
#include "tst_demohomepage.moc"
