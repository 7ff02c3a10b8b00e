/*
 * Drives the page API object from JavaScript inside a real web view and compares what the scripts
 * see with what the settings, records, store and system receive. initTestCase() starts three local
 * servers and writes a configuration naming two of them; init() then gives each row a new view and
 * API object. Expressions go through run(), which answers type and value as one text, or eval(),
 * which hands the value to C++. Settings, download records and the local store outlive a row, so
 * leftovers matter when rows are added. Folder dialogs are answered by a handler armed before the
 * script runs.
 */
#include "hptest.h"
#include "ktestserver.h"
#include "kurlrecorder.h"

#include "config/khomepageconfig.h"
#include "config/khomepagesettings.h"
#include "download/kdownloader.h"
#include "download/kdownloadrecords.h"
#include "jsapi/khomepagejsapi.h"
#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"
#include "storage/kdb.h"
#include "storage/klocalstorage.h"
#include "web/kwebpage.h"
#include "web/kwebview.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"

#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMetaMethod>
#include <QScopeGuard>
#include <QSettings>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebView>

#include <memory>

namespace {

// Relative to the application folder: initTestCase() writes files under this name, and pluginDir()
// leads to the same files by their full path.
const QString kPlugin = QStringLiteral("addins/homepage");

QString pluginDir()
{
    return hptest::appDir() + QLatin1Char('/') + kPlugin;
}

// The title repeats the text, so a test can tell from the frame's title which page was loaded.
QByteArray page(const QByteArray& title)
{
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

// The tests open this file themselves to compare what was stored, without going through the
// setting functions under test.
QString commonSettingsPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/brenmoor/common.ini");
}

// Records what the system's handler would have been asked to open.
void answerFolderDialog(const QString& chosen)
{
    // Arm this before running the script: the dialog is modal, so the script's call does not
    // return until it is answered. The choice is captured by copy because the handler runs after
    // this function has returned.
    hptest::answerNextModal([chosen](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        // Another kind of modal window is closed, so that it cannot hold up the test.
        if (!dialog) {
            w->close();
            return;
        }
        if (chosen.isEmpty()) {
            dialog->reject();
        } else {
            dialog->setDirectory(chosen);
            // QFileDialog declares accept() protected, while QDialog has it public; the call is
            // virtual and still reaches the file dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        }
    });
}

// These records hang on the one homepage object of the process, not on a view, so entries can
// outlast the row that added them.
KDownloadRecords* records()
{
    return KHomepage::instance()->downloader()->records();
}

} // namespace

// One object serves all rows, so members such as the servers and the scratch folder keep their
// state from row to row; the view and the API object are replaced each time.
class tst_KHomePageJSApi : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase() once, then init() and cleanup() around every single row, not just
    // around every test function.
    void initTestCase();
    void init();
    void cleanup();

    void slotTable();
    void methods_data();
    // Test functions run in the order of declaration. Rows here expect empty recent and download
    // lists, so a test that records either belongs further down.
    void methods();
    void withoutHomepage_data();
    void withoutHomepage();
    void userAgent_data();
    void userAgent();
    void presence_data();
    void presence();
    void textArraysReadBack_data();
    void textArraysReadBack();
    void lists_data();
    void lists();
    void fileExistenceAndCancel();
    void selectDir_data();
    void selectDir();
    void templateDownDir_data();
    void templateDownDir();
    void openPath_data();
    void openPath();
    void openUrl_data();
    void openUrl();
    void startupOption_data();
    void startupOption();
    void startupOptionReadsTheFile();
    void homepageTab_data();
    void homepageTab();

private:
    // Runs expr in the current page and answers "<typeof>:<value>", or
    // "throw:<message>" when the script throws.
    QString run(const QString& expr) const;
    QVariant eval(const QString& script) const;
    bool loadInto(QWebView* view, const QUrl& url) const;
    QUrl resolve(const QString& target) const;
    // A fresh view on the plugin folder's page.html; false when it does not load.
    bool makeView(KHomepage* homepage);

    KTestServer m_home;
    KTestServer m_inView;
    // No setting names this server, which makes it the foreign origin in presence().
    KTestServer m_stranger;
    QTemporaryDir m_scratch;
    std::unique_ptr<QWebView> m_view;
    // Declared after m_view so that it is destroyed first; it is built on the raw pointer of that
    // view.
    std::unique_ptr<KHomePageJSApi> m_api;
};

void tst_KHomePageJSApi::initTestCase()
{
    QVERIFY2(m_scratch.isValid(), qPrintable(m_scratch.errorString()));
    m_home.setReply("/home.html", KTestServer::Reply::content(page("online"), "text/html"));
    m_home.setReply("/other.html", KTestServer::Reply::content(page("home-other"), "text/html"));
    m_inView.setReply("/any.html", KTestServer::Reply::content(page("in-view"), "text/html"));
    m_stranger.setReply("/x.html", KTestServer::Reply::content(page("stranger"), "text/html"));
    QVERIFY(m_home.start());
    QVERIFY(m_inView.start());
    QVERIFY(m_stranger.start());
    // Redirect targets contain the other server's address, so they are set once all three servers
    // have started.
    m_home.setReply("/to-stranger", KTestServer::Reply::redirect(302, m_stranger.base() + "/x.html"));
    m_stranger.setReply("/to-home", KTestServer::Reply::redirect(302, m_home.base() + "/other.html"));

    // The address set is read once per process: its files come first.
    const QByteArray lang = QByteArray::number(KxApplication::instance()->uiLanguageId());
    QVERIFY(hptest::writeFile(kPlugin + QStringLiteral("/config.ini"),
                              "[" + lang + "]\nvrd=" + m_home.base() + "/home.html\nurl1=" + m_inView.base()
                                  + "/view\n"));
    QVERIFY(hptest::writeFile(kPlugin + QLatin1Char('/') + QString::fromLatin1(lang) + QStringLiteral("_vrd.html"),
                              page("local-home")));
    QVERIFY(hptest::writeFile(kPlugin + QStringLiteral("/wait.html"), page("wait")));
    QVERIFY(hptest::writeFile(kPlugin + QStringLiteral("/page.html"), page("page")));
    QVERIFY(hptest::writeFile(kPlugin + QStringLiteral("/other.html"), page("plugin-other")));
    QVERIFY(hptest::writeFile(kPlugin + QStringLiteral("/sub/page.html"), page("plugin-sub")));
    // The folder name "homepage2" begins with "homepage", so a check by plain text prefix would
    // take this file for one of the plugin's.
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage2/x.html"), page("sibling")));
    QVERIFY(hptest::writeFile(hptest::rootDir() + QStringLiteral("/outside.html"), page("outside")));
    // GetChannelID() is expected to answer this value in methods_data().
    QVERIFY(hptest::writeFile(QStringLiteral("cfgs/oem.ini"), "[CollectDetail]\n2=CH-77\n"));
    // Shows that the address set was read after config.ini was written; otherwise later tests
    // would work with wrong addresses.
    QCOMPARE(KHomepageConfig::instance()->homeUrl(), QString::fromLatin1(m_home.base() + "/home.html"));

    // If the regular way does not open the store, the database is opened by its path and the table
    // ensured directly, because the localstorage rows need both.
    if (!openLocalStore()) {
        QVERIFY(KDB::instance()->open(homepageDbPath()));
        QVERIFY(KLocalStorage::instance()->ensureTable());
    }
}

void tst_KHomePageJSApi::init()
{
    QVERIFY2(makeView(KHomepage::instance()), "page.html of the plugin folder did not load");
}

// The API object goes before the view whose pointer it was given; makeView() keeps the same order.
void tst_KHomePageJSApi::cleanup()
{
    m_api.reset();
    m_view.reset();
}

// Passing null builds an API object without a plugin object, as withoutHomepage() needs. The page
// gets both home addresses and is set on the view before the API object is made and before the
// first load.
bool tst_KHomePageJSApi::makeView(KHomepage* homepage)
{
    m_api.reset();
    m_view.reset(new QWebView);
    auto* webPage = new KWebPage(m_view.get());
    webPage->setHomeUrl(KHomepageConfig::instance()->homeUrl());
    webPage->setLocalHomeUrl(KHomepageConfig::instance()->localHomeUrl());
    m_view->setPage(webPage);
    m_api.reset(new KHomePageJSApi(m_view.get(), homepage));
    return loadInto(m_view.get(), QUrl::fromLocalFile(pluginDir() + QStringLiteral("/page.html")));
}

bool tst_KHomePageJSApi::loadInto(QWebView* view, const QUrl& url) const
{
    // The spy has to exist before load(), or an early signal would be missed. The result says that
    // loading finished; the signal's own success flag is not looked at here.
    QSignalSpy done(view, &QWebView::loadFinished);
    view->load(url);
    return hptest::waitForSignal(done);
}

QVariant tst_KHomePageJSApi::eval(const QString& script) const
{
    return m_view->page()->mainFrame()->evaluateJavaScript(script);
}

// The type prefix keeps apart answers that print alike: the text '5' gives "string:5" and the
// number 5 gives "number:5". The parentheses around the expression allow comma sequences, where
// the last value counts.
QString tst_KHomePageJSApi::run(const QString& expr) const
{
    return eval(QStringLiteral("(function(){ try { var r = (%1); return typeof r + ':' + r; }"
                               " catch (e) { return 'throw:' + e; } })()")
                    .arg(expr))
        .toString();
}

// "plugin:<file>", "app:<path>", "root:<path>", "home:/<target>",
// "inview:/<target>", "stranger:/<target>", or an address as it is.
QUrl tst_KHomePageJSApi::resolve(const QString& target) const
{
    const int colon = target.indexOf(QLatin1Char(':'));
    const QString kind = target.left(colon);
    const QString rest = target.mid(colon + 1);
    if (kind == QLatin1String("plugin"))
        return QUrl::fromLocalFile(pluginDir() + QLatin1Char('/') + rest);
    if (kind == QLatin1String("app"))
        return QUrl::fromLocalFile(hptest::appDir() + QLatin1Char('/') + rest);
    if (kind == QLatin1String("root"))
        return QUrl::fromLocalFile(hptest::rootDir() + QLatin1Char('/') + rest);
    if (kind == QLatin1String("home"))
        return m_home.url(rest.toUtf8());
    if (kind == QLatin1String("inview"))
        return m_inView.url(rest.toUtf8());
    if (kind == QLatin1String("stranger"))
        return m_stranger.url(rest.toUtf8());
    return QUrl(target);
}

// The page calls the slots by their place; the order is part of the contract.
void tst_KHomePageJSApi::slotTable()
{
    // Inserting a slot in the middle shifts the place of the slots behind it and fails this
    // comparison, even if every name is still there.
    const QStringList expected = {
        "SetupWindowObject()", "GetChannelID()", "OpenDir(QVariant)", "OpenFileOrFileSet(QVariant,QVariant)",
        "GetDownList(QVariant)", "GetLocalList(QVariant)", "GetDisplayList(QVariant)", "IsFileExistent(QVariant)",
        "SetUserAgent(QVariant)", "GetUserAgent()", "onFinished(QVariant)", "selectDir(QVariant)",
        "setTemplateDownDir(QVariant)", "resetTemplateDownDir()", "getTemplateDownDir()",
        "getDefaultTemplateDownDir()", "cancelTemplateDown(QVariant)", "setAutoStartTemplate(QVariant)",
        "getAutoStartTemplate()", "openPath(QVariant)", "openUrl(QVariant)",
        "createShortcut(QVariant,QVariant,QVariant,QVariant)", "localstorageAdd(QVariant,QVariant,QVariant)",
        "localstorageDel(QVariant)", "localstorageSet(QVariant,QVariant,QVariant)", "localstorageGet(QVariant)",
        "skivLogin()", "skivLogout()", "skivCheckLogined()", "skivOpenVipUrl(QVariant)",
        "GetRecentDocuments(QVariant)", "OpenRecentDocument(QVariant)", "RemoveRecentDocument(QVariant)",
        "PinRecentDocument(QVariant,QVariant)", "GetDownloadHistory(QVariant)", "OpenDownloadedFile(QVariant)",
        "ShowDownloadedFile(QVariant)", "NewDocument(QVariant)", "GetApplications()",
        "GetUserTemplates(QVariant)", "GetUserTemplateFolder()", "NewFromUserTemplate(QVariant)",
        "RemoveUserTemplate(QVariant)", "GetIncludedTemplates()", "OpenIncludedTemplate(QVariant)",
        "OpenDocumentDialog()"};
    const QMetaObject& mo = KHomePageJSApi::staticMetaObject;
    QStringList declared;
    // methodOffset() skips the inherited methods. A slot with a default argument would show up as
    // an extra entry, because moc lists each shorter form as a method of its own.
    for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
        const QMetaMethod m = mo.method(i);
        if (m.methodType() == QMetaMethod::Slot && m.access() == QMetaMethod::Public)
            declared.append(QString::fromLatin1(m.methodSignature()));
    }
    QCOMPARE(declared, expected);
    QCOMPARE(QString::fromLatin1(mo.className()), QStringLiteral("KHomePageJSApi"));
}

void tst_KHomePageJSApi::methods_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("result"); // a pattern for the whole answer

    // Results are regular expressions, and a folder path can hold characters such as "." that have
    // a meaning there.
    const QString def = QRegularExpression::escape(defaultTemplateDir().absolutePath());
    auto row = [](const char* tag, const QString& expr, const QString& result) {
        QTest::newRow(tag) << expr << result;
    };
    auto exact = [](const QString& text) { return QRegularExpression::escape(text); };

    row("SetupWindowObject", "homepageapi.SetupWindowObject()", exact("undefined:undefined"));
    row("GetChannelID", "homepageapi.GetChannelID()", exact("string:CH-77"));
    row("OpenDir-string", "homepageapi.OpenDir('1')", exact("boolean:false"));
    row("OpenDir-number", "homepageapi.OpenDir(1)", exact("boolean:false"));
    row("OpenFileOrFileSet", "homepageapi.OpenFileOrFileSet('none', true)", exact("boolean:false"));
    row("OpenFileOrFileSet-null", "homepageapi.OpenFileOrFileSet(null, undefined)", exact("boolean:false"));
    row("GetDownList-none-running", "homepageapi.GetDownList(5)", exact("string:"));
    row("GetLocalList-zero", "homepageapi.GetLocalList(0)", exact("string:[]"));
    row("GetDisplayList-null", "homepageapi.GetDisplayList(null)", exact("string:[]"));
    row("IsFileExistent-unknown", "homepageapi.IsFileExistent('none')", exact("string:0"));
    row("IsFileExistent-undefined", "homepageapi.IsFileExistent(undefined)", exact("string:0"));
    row("SetUserAgent", "homepageapi.SetUserAgent('x')", exact("undefined:undefined"));
    // The default is expected although the row before sets 'x': init() builds a new API object for
    // each row, and the agent is not carried over.
    row("GetUserAgent", "homepageapi.GetUserAgent()", exact("string:quireo"));
    row("onFinished-without-tab", "homepageapi.onFinished(true)", exact("undefined:undefined"));
    row("selectDir-cancelled", "homepageapi.selectDir('')", exact("string:['ok']"));
    row("setTemplateDownDir-default", "homepageapi.setTemplateDownDir(homepageapi.getDefaultTemplateDownDir())",
        exact("boolean:true"));
    row("resetTemplateDownDir", "homepageapi.resetTemplateDownDir()", exact("boolean:true"));
    // A comma expression runs the reset and then yields the second call's answer. The folder is
    // compared exactly, the free space just as digits because it differs between machines.
    row("getTemplateDownDir", "(homepageapi.resetTemplateDownDir(), homepageapi.getTemplateDownDir())",
        QStringLiteral("string:\\['%1','\\d+'\\]").arg(def));
    row("getDefaultTemplateDownDir", "homepageapi.getDefaultTemplateDownDir()", "string:" + def);
    row("cancelTemplateDown-unknown", "homepageapi.cancelTemplateDown('none')", exact("boolean:false"));
    row("cancelTemplateDown-number", "homepageapi.cancelTemplateDown(3)", exact("boolean:false"));
    row("setAutoStartTemplate", "homepageapi.setAutoStartTemplate(true)", exact("boolean:true"));
    row("getAutoStartTemplate", "(homepageapi.setAutoStartTemplate(false), homepageapi.getAutoStartTemplate())",
        exact("boolean:false"));
    row("openPath-missing", "homepageapi.openPath('/no/such/folder')", exact("boolean:false"));
    row("openPath-null", "homepageapi.openPath(null)", exact("boolean:false"));
    // Offscreen, the system has no handler: nothing opens.
    row("openUrl-no-handler", "homepageapi.openUrl('http://example.invalid/')", exact("boolean:false"));
    row("createShortcut", "homepageapi.createShortcut('n', 'http://a.test/', 'http://a.test/i.png', 'd')",
        exact("boolean:true"));
    // The store keeps its content between rows, so a row uses a key of its own where an earlier
    // entry would change its answer.
    row("localstorageAdd", "homepageapi.localstorageAdd('m-add', 'v', 's')", exact("boolean:true"));
    row("localstorageAdd-empty-key", "homepageapi.localstorageAdd('', 'v', 's')", exact("boolean:false"));
    row("localstorageAdd-null-key", "homepageapi.localstorageAdd(null, 'v', 's')", exact("boolean:false"));
    // Changing or deleting a key that is not stored is answered with true, not as a failure.
    row("localstorageSet-missing", "homepageapi.localstorageSet('m-never', 'v', 's')", exact("boolean:true"));
    row("localstorageDel-missing", "homepageapi.localstorageDel('m-never')", exact("boolean:true"));
    row("localstorageGet", "(homepageapi.localstorageAdd('m-get', 'v', 's'), homepageapi.localstorageGet('m-get'))",
        exact("string:['v', 's']"));
    // Added as 'm-set' and changed as 'M-SET': the expected answer requires keys to match
    // regardless of case.
    row("localstorageGet-after-set",
        "(homepageapi.localstorageAdd('m-set', 'a', '1'), homepageapi.localstorageSet('M-SET', 'b', '2'),"
        " homepageapi.localstorageGet('m-set'))",
        exact("string:['b', '2']"));
    row("localstorageGet-missing", "homepageapi.localstorageGet('m-never')", exact("string:[]"));
    row("localstorageGet-after-del",
        "(homepageapi.localstorageAdd('m-del', 'a', '1'), homepageapi.localstorageDel('m-del'),"
        " homepageapi.localstorageGet('m-del'))",
        exact("string:[]"));
    // An entry with empty value and empty stamp reads back like a missing one.
    row("localstorageGet-empty-entry",
        "(homepageapi.localstorageAdd('m-empty', '', ''), homepageapi.localstorageGet('m-empty'))",
        exact("string:[]"));
    // Arguments of other types are kept as text: 5 becomes the key "5", true becomes "true" and
    // 1.5 becomes "1.5".
    row("localstorage-converted-args",
        "(homepageapi.localstorageAdd(5, true, 1.5), homepageapi.localstorageGet('5'))",
        exact("string:['true', '1.5']"));
    row("localstorage-null-value",
        "(homepageapi.localstorageAdd('m-null', null, undefined), homepageapi.localstorageGet('m-null'))",
        exact("string:[]"));
    // Texts that are not valid UTF-16 are refused; they once were kept as "?".
    row("localstorageAdd-key-lone-high", "homepageapi.localstorageAdd('\\uD800', 'v', 's')", exact("boolean:false"));
    row("localstorageAdd-key-lone-low", "homepageapi.localstorageAdd('\\uDC00', 'v', 's')", exact("boolean:false"));
    row("localstorageAdd-value-lone", "homepageapi.localstorageAdd('m-lone-value', 'a\\uD800b', 's')",
        exact("boolean:false"));
    row("localstorageGet-after-refused-value",
        "(homepageapi.localstorageAdd('m-lone-get', 'a\\uD800b', 's'), homepageapi.localstorageGet('m-lone-get'))",
        exact("string:[]"));
    // Both keys are single halves of a surrogate pair. If a conversion turned each into the same
    // replacement character, the second would find the entry of the first.
    row("localstorageGet-lone-keys-apart",
        "(homepageapi.localstorageAdd('\\uDC00', 'low', '1'), homepageapi.localstorageGet('\\uD800'))",
        exact("string:[]"));
    row("localstorageGet-lone-key-not-question-mark",
        "(homepageapi.localstorageAdd('?', 'q', '1'), homepageapi.localstorageGet('\\uD800'))", exact("string:[]"));
    row("localstorageSet-value-lone",
        "(homepageapi.localstorageAdd('m-lone-set', 'a', '1'), homepageapi.localstorageSet('m-lone-set', 'b\\uDC00', '2'),"
        " homepageapi.localstorageGet('m-lone-set'))",
        exact("string:['a', '1']"));
    // The answers are joined with a space: false for the refused deletion, then the entry of '?',
    // which must have survived.
    row("localstorageDel-key-lone",
        "(homepageapi.localstorageAdd('?', 'q', '1'), homepageapi.localstorageDel('\\uDC00') + ' '"
        " + homepageapi.localstorageGet('?'))",
        exact("string:false ['q', '1']"));
    row("localstorage-surrogate-pair",
        "(homepageapi.localstorageAdd('\\uD83D\\uDCC4', 'a\\uD83D\\uDCC4b', 's'), homepageapi.localstorageGet('\\uD83D\\uDCC4'))",
        exact(QString::fromUtf8("string:['a\xF0\x9F\x93\x84" "b', 's']")));
    row("localstorageAdd-key-nul", "homepageapi.localstorageAdd('m\\u0000', 'v', 's')", exact("boolean:false"));
    // The expected text is put together with QChar(0), since a plain C string would end at the
    // NUL.
    row("localstorage-nul-value",
        "(homepageapi.localstorageAdd('m-nul', 'a\\u0000b', 's'), homepageapi.localstorageGet('m-nul'))",
        exact(QStringLiteral("string:['a") + QChar(0) + QStringLiteral("b', 's']")));
    row("skivLogin", "homepageapi.skivLogin()", exact("string:skivNotExist"));
    row("skivLogout", "homepageapi.skivLogout()", exact("string:skivNotExist"));
    row("skivCheckLogined", "homepageapi.skivCheckLogined()", exact("string:['skivNotExist']"));
    row("skivOpenVipUrl", "homepageapi.skivOpenVipUrl('http://example.invalid/')", exact("boolean:false"));
    // Nobody has recorded a document or downloaded a template yet.
    row("GetRecentDocuments-none", "homepageapi.GetRecentDocuments(5)", exact("string:[]"));
    // The named file usually exists on a Linux system, so the false answers come from the path not
    // being in the list, not from a missing file.
    row("OpenRecentDocument-unlisted", "homepageapi.OpenRecentDocument('/etc/hosts')", exact("boolean:false"));
    row("RemoveRecentDocument-unlisted", "homepageapi.RemoveRecentDocument('/etc/hosts')", exact("boolean:false"));
    row("PinRecentDocument-unlisted", "homepageapi.PinRecentDocument('/etc/hosts', true)", exact("boolean:false"));
    row("GetDownloadHistory-none", "homepageapi.GetDownloadHistory(5)", exact("string:[]"));
    row("OpenDownloadedFile-unlisted", "homepageapi.OpenDownloadedFile('/etc/hosts')", exact("boolean:false"));
    row("ShowDownloadedFile-unlisted", "homepageapi.ShowDownloadedFile('/etc/hosts')", exact("boolean:false"));
    row("NewDocument-unknown", "homepageapi.NewDocument('editor')", exact("boolean:false"));
    // The page's copy of the suite's table: the same applications, suffixes in pairs.
    row("GetApplications",
        "JSON.parse(homepageapi.GetApplications()).map(function (a) {"
        " return [a.name, a.documentSuffixes, a.templateSuffixes, a.mimeTypes.length, a.current].join(':'); }).join(' ')",
        exact("string:vrd:vrd,doc:vrt,dot:4:true sq:sq,xls:sqt,xlt:3:false prz:pzd,ppt:pzt,pot:3:false"));
}

void tst_KHomePageJSApi::methods()
{
    QFETCH(QString, expr);
    QFETCH(QString, result);
    // The handler is armed just for rows that open a dialog; left over, it could answer a modal
    // window of a later row.
    if (expr.contains(QLatin1String("selectDir")))
        answerFolderDialog(QString());
    const QString answer = run(expr);
    // Anchoring makes the pattern cover the whole answer; otherwise "string:" would accept any
    // text.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(result));
    QVERIFY2(pattern.match(answer).hasMatch(), qPrintable(answer));
}

// The answers for an object that has no plugin object behind it.
void tst_KHomePageJSApi::withoutHomepage_data()
{
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("result");
    QTest::newRow("selectDir") << "homepageapi.selectDir('/tmp')" << "string:['error']";
    QTest::newRow("cancelTemplateDown") << "homepageapi.cancelTemplateDown('x')" << "boolean:false";
    QTest::newRow("setAutoStartTemplate") << "homepageapi.setAutoStartTemplate(true)" << "boolean:false";
    QTest::newRow("getAutoStartTemplate") << "homepageapi.getAutoStartTemplate()" << "boolean:false";
    QTest::newRow("createShortcut") << "homepageapi.createShortcut('a', 'b', 'c', 'd')" << "boolean:true";
    QTest::newRow("onFinished") << "homepageapi.onFinished(true)" << "undefined:undefined";
    QTest::newRow("GetDownList") << "homepageapi.GetDownList(5)" << "string:";
    QTest::newRow("GetLocalList") << "homepageapi.GetLocalList(5)" << "string:[]";
}

void tst_KHomePageJSApi::withoutHomepage()
{
    QFETCH(QString, expr);
    QFETCH(QString, result);
    // With this setting an object that has its homepage answers true to getAutoStartTemplate(), as
    // startupOptionReadsTheFile() shows. The false expected here thus comes from the absent plugin
    // object.
    setStartWithBlank(false);
    // Replaces the view and API object that init() has just made.
    QVERIFY2(makeView(nullptr), "page.html of the plugin folder did not load");
    QCOMPARE(run(expr), result);
    QCOMPARE(startWithBlank(), false);
}

void tst_KHomePageJSApi::userAgent_data()
{
    QTest::addColumn<QStringList>("sets"); // script values, in order
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::newRow("never-set") << QStringList() << "string:quireo" << "string:quireo";
    QTest::newRow("empty-text") << QStringList{"''"} << "string:quireo" << "string:quireo";
    // A value with a text form keeps its script type, so 5 comes back as a number. Empty text,
    // null, undefined and an array fall back to the default.
    QTest::newRow("number") << QStringList{"5"} << "number:5" << "number:5";
    QTest::newRow("text") << QStringList{"'agent/1'"} << "string:agent/1" << "string:agent/1";
    QTest::newRow("boolean") << QStringList{"false"} << "boolean:false" << "boolean:false";
    QTest::newRow("null") << QStringList{"null"} << "string:quireo" << "string:quireo";
    QTest::newRow("undefined") << QStringList{"undefined"} << "string:quireo" << "string:quireo";
    QTest::newRow("array-has-no-text") << QStringList{"[1, 2]"} << "string:quireo" << "string:quireo";
    QTest::newRow("last-wins") << QStringList{"'a'", "'b'"} << "string:b" << "string:b";
    QTest::newRow("emptied") << QStringList{"'a'", "''"} << "string:quireo" << "string:quireo";
}

void tst_KHomePageJSApi::userAgent()
{
    QFETCH(QStringList, sets);
    QFETCH(QString, first);
    QFETCH(QString, second);
    for (const QString& value : sets)
        QCOMPARE(run(QStringLiteral("homepageapi.SetUserAgent(%1)").arg(value)), QStringLiteral("undefined:undefined"));
    QCOMPARE(run(QStringLiteral("homepageapi.GetUserAgent()")), first);
    // Asked twice to show that reading does not change the answer.
    QCOMPARE(run(QStringLiteral("homepageapi.GetUserAgent()")), second);
}

void tst_KHomePageJSApi::presence_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("navigate"); // empty: load target; else a script run on target first
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("present");

    QTest::newRow("plugin-file") << "plugin:other.html" << "" << "plugin-other" << true;
    QTest::newRow("plugin-subfolder") << "plugin:sub/page.html" << "" << "plugin-sub" << true;
    QTest::newRow("wait-page") << KHomepageConfig::instance()->waitUrl() << "" << "wait" << true;
    QTest::newRow("local-homepage") << KHomepageConfig::instance()->localHomeUrl() << "" << "local-home" << true;
    QTest::newRow("online-homepage") << "home:/home.html" << "" << "online" << true;
    // Not an address but a keyword; presence() stops the home server for this row.
    QTest::newRow("online-homepage-failed") << "home-down" << "" << "local-home" << true;
    QTest::newRow("home-origin-other-page") << "home:/other.html" << "" << "home-other" << true;
    // The configured address is "/view" on this server, yet "/any.html" counts too: the origin
    // decides, not the path.
    QTest::newRow("in-view-origin") << "inview:/any.html" << "" << "in-view" << true;
    // Redirects are judged by where they end: the stranger's address leads home and gets the
    // object, the reverse does not.
    QTest::newRow("redirect-to-home") << "stranger:/to-home" << "" << "home-other" << true;
    QTest::newRow("stranger") << "stranger:/x.html" << "" << "stranger" << false;
    QTest::newRow("redirect-to-stranger") << "home:/to-stranger" << "" << "stranger" << false;
    QTest::newRow("script-navigation-to-stranger")
        << "home:/other.html" << "location.href = '%1'" << "stranger" << false;
    // %1 becomes the home server's port. The same server under another host name is not the
    // configured origin, so the object is absent. The empty title leaves the title unchecked.
    QTest::newRow("localhost-alias") << "http://localhost:%1/other.html" << "" << "" << false;
    QTest::newRow("file-outside") << "root:outside.html" << "" << "outside" << false;
    QTest::newRow("sibling-folder") << "app:addins/homepage2/x.html" << "" << "sibling" << false;
    QTest::newRow("data") << "data:text/html,<title>data</title>" << "" << "data" << false;
}

void tst_KHomePageJSApi::presence()
{
    QFETCH(QString, target);
    QFETCH(QString, navigate);
    QFETCH(QString, title);
    QFETCH(bool, present);

    // Confirms that the object was there on the plugin page, so a later "undefined" is due to the
    // navigation.
    QCOMPARE(run(QStringLiteral("typeof homepageapi")), QStringLiteral("string:object"));
    if (target == QLatin1String("home-down")) {
        // The online homepage cannot be reached: the local one stands in.
        m_home.stop();
        const bool loaded = loadInto(m_view.get(), QUrl(KHomepageConfig::instance()->homeUrl()));
        // The server is started again before any check, because a failing QVERIFY leaves the
        // function at once and would leave later rows without it.
        QVERIFY(m_home.start());
        QVERIFY2(loaded, "the failed online homepage never finished loading");
        // The frame keeps the online address although it shows the local page.
        QCOMPARE(m_view->page()->mainFrame()->url().toString(), KHomepageConfig::instance()->homeUrl());
    } else {
        // arg() is used only where a place marker exists; Qt prints a warning when there is none.
        const QUrl url = resolve(target.contains(QLatin1String("%1")) ? target.arg(m_home.port()) : target);
        QVERIFY2(loadInto(m_view.get(), url), qPrintable(url.toString() + QStringLiteral(" did not finish loading")));
    }
    if (!navigate.isEmpty()) {
        QSignalSpy done(m_view.get(), &QWebView::loadFinished);
        eval(navigate.arg(QString::fromLatin1(m_stranger.base() + "/x.html")));
        QVERIFY2(hptest::waitForSignal(done), "the script's navigation did not finish");
    }
    if (!title.isEmpty())
        QCOMPARE(m_view->page()->mainFrame()->title(), title);
    QCOMPARE(run(QStringLiteral("typeof homepageapi")),
             present ? QStringLiteral("string:object") : QStringLiteral("string:undefined"));
    // Calling through the object checks that it works on the new page, not just that the name
    // exists.
    if (present) {
        QCOMPARE(run(QStringLiteral("homepageapi.GetUserAgent()")), QStringLiteral("string:quireo"));
        QCOMPARE(run(QStringLiteral("typeof homepageapi.GetRecentDocuments")), QStringLiteral("string:function"));
    }
}

void tst_KHomePageJSApi::textArraysReadBack_data()
{
    // Values also become part of a folder name, so a new row must hold text that the file system
    // allows in a name; a slash would make nested folders.
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("stamp");
    QTest::newRow("plain") << "value" << "20240101";
    QTest::newRow("single-quotes") << "it's 'quoted'" << "o'clock";
    QTest::newRow("backslashes") << "C:\\temp\\x" << "\\'";
    QTest::newRow("line-breaks") << "one\ntwo\r\nthree\r" << "\n";
    // Texts with place markers would be altered if the array were built by one arg() call after
    // another.
    QTest::newRow("placeholders") << "%1 %2 %3" << "%2%1";
    QTest::newRow("sql") << "'; DROP TABLE localstorage_hex; --" << "'); --";
    QTest::newRow("double-quotes") << "say \"hi\"" << "\"";
    QTest::newRow("non-ascii") << QString::fromUtf8("中文 ünïcode") << QString::fromUtf8("時刻");
    // Line ends to the script engine, though not to C++ or JSON.
    QTest::newRow("line-separators") << QString::fromUtf16(u"a\u2028b\u2029c") << QString::fromUtf16(u"\u2029");
}

// Every text of a text array comes back, once the page evaluates the array,
// as it was stored.
void tst_KHomePageJSApi::textArraysReadBack()
{
    QFETCH(QString, value);
    QFETCH(QString, stamp);
    const QString key = QStringLiteral("rb-") + QString::fromLatin1(QTest::currentDataTag());
    // The arg() form with three arguments replaces in one pass, so a "%2" inside the value is not
    // filled in again.
    QCOMPARE(run(QStringLiteral("homepageapi.localstorageAdd(%1, %2, %3)")
                     .arg(hptest::scriptLiteral(key), hptest::scriptLiteral(value), hptest::scriptLiteral(stamp))),
             QStringLiteral("boolean:true"));
    // The returned text is a script array literal; the inner eval parses it as the page would, and
    // a wrongly escaped quote or line end would break it here.
    const QVariant back = eval(QStringLiteral("eval(homepageapi.localstorageGet(%1))").arg(hptest::scriptLiteral(key)));
    QCOMPARE(back.toStringList(), (QStringList{value, stamp}));

    // Folder paths in text arrays follow the same rule.
    const QString folder = m_scratch.filePath(QStringLiteral("dir ") + value);
    QVERIFY2(QDir().mkpath(folder), qPrintable(folder));
    answerFolderDialog(folder);
    const QStringList chosen = eval(QStringLiteral("eval(homepageapi.selectDir(''))")).toStringList();
    QCOMPARE(chosen.value(0), QStringLiteral("ok"));
    QCOMPARE(chosen.value(1), folder);
    // The folder may be stored because the dialog just accepted it; templateDownDir() covers the
    // ones that are refused.
    QCOMPARE(run(QStringLiteral("homepageapi.setTemplateDownDir(%1)").arg(hptest::scriptLiteral(chosen.value(1)))),
             QStringLiteral("boolean:true"));
    const QStringList dir = eval(QStringLiteral("eval(homepageapi.getTemplateDownDir())")).toStringList();
    QCOMPARE(dir.value(0), folder);
    setTemplateDownPath(QString());
}

void tst_KHomePageJSApi::lists_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("wdids"); // what the page reads, in order

    // Lists come newest first: the tasks are added as 01, 11, 12, so a count of 1 gives "12".
    QTest::newRow("down-number") << "GetDownList" << "1" << QStringList{"12"};
    QTest::newRow("down-text") << "GetDownList" << "'1'" << QStringList{"12"};
    QTest::newRow("down-more-than-running") << "GetDownList" << "9" << QStringList{"12", "11", "01"};
    // The count is converted to a whole number: 1.2 gives one entry, true gives one, and 'x' or
    // null gives none.
    QTest::newRow("down-fraction") << "GetDownList" << "1.2" << QStringList{"12"};
    QTest::newRow("down-zero") << "GetDownList" << "0" << QStringList();
    QTest::newRow("down-not-a-number") << "GetDownList" << "'x'" << QStringList();
    QTest::newRow("down-null") << "GetDownList" << "null" << QStringList();
    QTest::newRow("down-true") << "GetDownList" << "true" << QStringList{"12"};
    QTest::newRow("local-text-3") << "GetLocalList" << "'3'" << QStringList{"l-quote\"d", "l-2", "l-1"};
    QTest::newRow("local-number-3") << "GetLocalList" << "3" << QStringList{"l-quote\"d", "l-2", "l-1"};
    QTest::newRow("local-not-a-number") << "GetLocalList" << "'three'" << QStringList();
    QTest::newRow("display-2") << "GetDisplayList" << "2" << QStringList{"12", "l-2"};
    QTest::newRow("display-undefined") << "GetDisplayList" << "undefined" << QStringList();
}

// The lists reach the page as texts it can parse, with the count converted.
void tst_KHomePageJSApi::lists()
{
    QFETCH(QString, method);
    QFETCH(QString, count);
    QFETCH(QStringList, wdids);

    KDownloadRecords* r = records();
    // Quotes and a backslash in the file name, and a quote in one id, would break JSON that is put
    // together without escaping.
    const QString file = m_scratch.filePath(QStringLiteral("a \"b\" \\c.docx"));
    QVERIFY(hptest::writeFile(file, "x"));
    r->addTask({nullptr, file, QString(), QStringLiteral("01"), 70});
    r->addTask({nullptr, file, QString(), QStringLiteral("11"), 40});
    r->addTask({nullptr, file, QString(), QStringLiteral("12"), 5});
    r->addLocal({QStringLiteral("l-1"), file});
    r->addLocal({QStringLiteral("l-2"), file});
    r->addLocal({QStringLiteral("l-quote\"d"), file});
    r->addDisplay({QStringLiteral("l-2"), file});
    r->addDisplay({QStringLiteral("12"), file});

    // GetDownList() answers an empty text when there is nothing to list, and JSON.parse('')
    // throws, so it is mapped to an empty array first.
    const QVariant parsed = eval(QStringLiteral("(function(){ var t = homepageapi.%1(%2);"
                                                " return t === '' ? [] : JSON.parse(t); })()")
                                     .arg(method, count));
    QStringList seen;
    for (const QVariant& entry : parsed.toList()) {
        const QVariantMap m = entry.toMap();
        seen.append(m.value(QStringLiteral("wdid")).toString());
        QCOMPARE(m.value(QStringLiteral("name")).toString(), file);
    }
    QCOMPARE(seen, wdids);

    // Unfinished tasks would stay in the shared records and appear in the next row's list.
    for (const char* wdid : {"01", "11", "12"})
        r->cancel(QString::fromLatin1(wdid));
}

void tst_KHomePageJSApi::fileExistenceAndCancel()
{
    KDownloadRecords* r = records();
    const QString file = m_scratch.filePath(QStringLiteral("exist.docx"));
    QVERIFY(hptest::writeFile(file, "x"));
    r->addLocal({QStringLiteral("4711"), file});
    r->addTask({nullptr, file, QString(), QStringLiteral("4712"), 10});

    QCOMPARE(run(QStringLiteral("homepageapi.IsFileExistent('4711')")), QStringLiteral("string:1"));
    QCOMPARE(run(QStringLiteral("homepageapi.IsFileExistent(4711)")), QStringLiteral("string:1"));
    // The file is there, but 4712 belongs to a running task and not to a finished download, so the
    // answer is 0.
    QCOMPARE(run(QStringLiteral("homepageapi.IsFileExistent('4712')")), QStringLiteral("string:0"));
    QVERIFY(QFile::remove(file));
    // Still recorded but gone from the disk: the file itself is looked up at the time of the call.
    QCOMPARE(run(QStringLiteral("homepageapi.IsFileExistent('4711')")), QStringLiteral("string:0"));

    QCOMPARE(run(QStringLiteral("homepageapi.cancelTemplateDown(4712)")), QStringLiteral("boolean:true"));
    // The first cancel took the task out, so a second one finds nothing.
    QCOMPARE(run(QStringLiteral("homepageapi.cancelTemplateDown('4712')")), QStringLiteral("boolean:false"));
    QCOMPARE(r->findTask(QStringLiteral("4712")), -1);
}

void tst_KHomePageJSApi::selectDir_data()
{
    QTest::addColumn<QString>("chosen");  // below the scratch folder; empty: the dialog is cancelled
    QTest::addColumn<QString>("initial"); // script value of the default folder; %1 is the scratch folder
    QTest::addColumn<QStringList>("answer"); // %1 in the second element: the scratch folder
    QTest::addColumn<QString>("tested");     // the folder the answer is about

    // The second and third element describe the answer for the reader; selectDir() compares the
    // first element and the size, and builds the expected folder from "tested".
    const QStringList ok{"ok", "%1/%2", "free"};
    QTest::newRow("cancelled-no-default") << "" << "''" << QStringList{"ok"} << "";
    QTest::newRow("cancelled-null-default") << "" << "null" << QStringList{"ok"} << "";
    // Cancelling with a default folder answers "ok" with that folder and its free space; without a
    // default, "ok" stands alone.
    QTest::newRow("cancelled-with-default") << "" << "'%1/given'" << ok << "given";
    QTest::newRow("cancelled-missing-default") << "" << "'%1/new/deeper'" << ok << "new/deeper";
    // The default lies below a regular file, so it cannot be created.
    QTest::newRow("cancelled-default-below-file") << "" << "'%1/file/sub'" << QStringList{"accessDeny"} << "";
    QTest::newRow("chosen") << "chosen" << "''" << ok << "chosen";
    QTest::newRow("chosen-with-default") << "chosen" << "'%1/given'" << ok << "chosen";
    QTest::newRow("chosen-holding-user-template") << "mine" << "''" << ok << "mine";
    QTest::newRow("chosen-quote-in-name") << "it's" << "''" << ok << "it's";
}

void tst_KHomePageJSApi::selectDir()
{
    QFETCH(QString, chosen);
    QFETCH(QString, initial);
    QFETCH(QStringList, answer);
    QFETCH(QString, tested);

    QTemporaryDir scratch;
    const QString base = scratch.path();
    for (const char* folder : {"given", "chosen", "mine", "it's"})
        QVERIFY(QDir(base).mkpath(QString::fromUtf8(folder)));
    QVERIFY(hptest::writeFile(base + QStringLiteral("/file"), "regular file"));
    QVERIFY(hptest::writeFile(base + QStringLiteral("/mine/homepage.template"), "the user's own"));
    // Hidden and system entries are included so that a file left by trying out the folder would be
    // noticed.
    auto listing = [](const QString& dir) { return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot); };
    const QStringList before = tested.isEmpty() ? QStringList() : listing(base + QLatin1Char('/') + tested);

    answerFolderDialog(chosen.isEmpty() ? QString() : base + QLatin1Char('/') + chosen);
    const QString expr = QStringLiteral("homepageapi.selectDir(%1)").arg(QString(initial).replace(QLatin1String("%1"), base));
    const QString raw = run(expr);
    QVERIFY2(raw.startsWith(QLatin1String("string:['")), qPrintable(raw));
    // The expression runs a second time, now through eval, and opens another dialog, which needs
    // its own answer.
    answerFolderDialog(chosen.isEmpty() ? QString() : base + QLatin1Char('/') + chosen);
    const QStringList got = eval(QStringLiteral("eval(%1)").arg(expr)).toStringList();

    QCOMPARE(got.size(), answer.size());
    QCOMPARE(got.value(0), answer.value(0));
    if (answer.size() == 3) {
        QCOMPARE(got.value(1), base + QLatin1Char('/') + tested);
        bool number = false;
        got.value(2).toULongLong(&number);
        QVERIFY2(number, qPrintable(got.value(2)));
        QCOMPARE(listing(base + QLatin1Char('/') + tested), before);
    }
    // A file of the user's own must come through unchanged, whichever folder the row is about.
    QCOMPARE(hptest::readFile(base + QStringLiteral("/mine/homepage.template")), QByteArray("the user's own"));
    QVERIFY(QFileInfo(base + QStringLiteral("/file")).isFile());
}

void tst_KHomePageJSApi::templateDownDir_data()
{
    // Each row: a fresh scratch folder holding stored/ (the folder in effect),
    // chosen/ with sub/ and to-home (a link to the home folder), and offered/.
    QTest::addColumn<QString>("prepare"); // what the user did before; see templateDownDir()
    // Script value the page passes; {scratch}, {home}, {app}, {plugin}, {default} are folders.
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QString>("inEffect"); // what getTemplateDownDir answers afterwards

    const QString before = QStringLiteral("{scratch}/stored");
    const QString chosen = QStringLiteral("{scratch}/chosen");
    QTest::newRow("home") << "" << "'{home}'" << false << before;
    QTest::newRow("autostart") << "" << "'{home}/.config/autostart'" << false << before;
    QTest::newRow("application-folder") << "" << "'{app}'" << false << before;
    QTest::newRow("plugin-folder") << "" << "'{plugin}'" << false << before;
    QTest::newRow("root") << "" << "'/'" << false << before;
    // A page has to name an existing folder by its absolute path: a missing one, a relative one,
    // an empty text, a number and null are refused.
    QTest::newRow("missing-folder") << "" << "'{scratch}/missing'" << false << before;
    QTest::newRow("relative") << "" << "'stored'" << false << before;
    QTest::newRow("empty") << "" << "''" << false << before;
    QTest::newRow("number") << "" << "5" << false << before;
    QTest::newRow("null") << "" << "null" << false << before;
    QTest::newRow("default") << "" << "'{default}'" << true << "{default}";
    QTest::newRow("default-from-page") << "" << "homepageapi.getDefaultTemplateDownDir()" << true << "{default}";
    QTest::newRow("stored") << "" << "'{scratch}/stored'" << true << before;
    // The stored folder no longer exists: storing it again is refused, getTemplateDownDir()
    // answers the default, and the settings file still holds the old path.
    QTest::newRow("stored-since-removed") << "remove-stored" << "'{scratch}/stored'" << false << "{default}";
    QTest::newRow("accepted") << "accept" << "'{scratch}/chosen'" << true << chosen;
    QTest::newRow("accepted-trailing-slash") << "accept" << "'{scratch}/chosen/'" << true << chosen;
    // The page's text would lead through the link; what is stored does not.
    QTest::newRow("accepted-dot-dot-through-link") << "accept" << "'{scratch}/chosen/to-home/..'" << true << chosen;
    QTest::newRow("accepted-in-an-earlier-tab") << "accept-new-tab" << "'{scratch}/chosen'" << true << chosen;
    // Acceptance covers exactly the chosen folder, neither what lies below it nor what lies above.
    QTest::newRow("below-accepted") << "accept" << "'{scratch}/chosen/sub'" << false << before;
    QTest::newRow("link-in-accepted") << "accept" << "'{scratch}/chosen/to-home'" << false << before;
    QTest::newRow("above-accepted") << "accept" << "'{scratch}'" << false << before;
    QTest::newRow("accepted-then-replaced-by-link") << "accept-then-link" << "'{scratch}/chosen'" << false << before;
    QTest::newRow("cancelled-dialog-default") << "cancel" << "'{scratch}/offered'" << false << before;
}

// The template folder receives the files that the page's links name, so the
// page may store only a folder that the user chose, the default or the one in effect.
void tst_KHomePageJSApi::templateDownDir()
{
    QFETCH(QString, prepare);
    QFETCH(QString, named);
    QFETCH(bool, stored);
    QFETCH(QString, inEffect);

    // Each row gets its own folder, so a folder accepted in one row has a different path in the
    // next and cannot count as accepted there.
    QTemporaryDir scratch;
    QVERIFY2(scratch.isValid(), qPrintable(scratch.errorString()));
    const QString base = scratch.path();
    for (const char* folder : {"stored", "chosen/sub", "offered"})
        QVERIFY2(QDir(base).mkpath(QString::fromLatin1(folder)), folder);
    QVERIFY(QFile::link(hptest::homeDir(), base + QStringLiteral("/chosen/to-home")));
    QVERIFY(QDir().mkpath(hptest::homeDir() + QStringLiteral("/.config/autostart")));
    // The text is taken by value because replace() edits it in place.
    const auto expand = [&base](QString text) {
        return text.replace(QLatin1String("{scratch}"), base)
            .replace(QLatin1String("{home}"), hptest::homeDir())
            .replace(QLatin1String("{app}"), hptest::appDir())
            .replace(QLatin1String("{plugin}"), pluginDir())
            .replace(QLatin1String("{default}"), defaultTemplateDir().absolutePath());
    };
    setTemplateDownPath(base + QStringLiteral("/stored"));
    // The guard also runs when a check fails and leaves the function early, so the scratch path
    // does not stay stored.
    const auto restore = qScopeGuard([] { setTemplateDownPath(QString()); });

    if (prepare.startsWith(QLatin1String("accept"))) {
        answerFolderDialog(base + QStringLiteral("/chosen"));
        const QString answer = run(QStringLiteral("homepageapi.selectDir('')"));
        QVERIFY2(answer.startsWith(QLatin1String("string:['ok','")), qPrintable(answer));
    } else if (prepare == QLatin1String("cancel")) {
        answerFolderDialog(QString());
        const QString answer = run(QStringLiteral("homepageapi.selectDir('%1/offered')").arg(base));
        // The answer names the offered folder, but the user confirmed nothing, so storing it must
        // still be refused.
        QVERIFY2(answer.startsWith(QStringLiteral("string:['ok','%1/offered'").arg(base)), qPrintable(answer));
    } else if (prepare == QLatin1String("remove-stored")) {
        QVERIFY(QDir(base + QStringLiteral("/stored")).removeRecursively());
    }
    if (prepare == QLatin1String("accept-new-tab")) {
        // A new view and API object stand for a new tab; the acceptance must not be lost with the
        // old object.
        makeView(KHomepage::instance());
    } else if (prepare == QLatin1String("accept-then-link")) {
        // The path text is the accepted one, yet it now leads to the home folder.
        QVERIFY(QDir(base).rename(QStringLiteral("chosen"), QStringLiteral("chosen-before")));
        QVERIFY(QFile::link(hptest::homeDir(), base + QStringLiteral("/chosen")));
    }

    // ignoreMessage() must be set before the call, and QtTest fails the row if the warning does
    // not come, so it also checks that the refusal is logged.
    if (!stored)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused a template folder")));
    QCOMPARE(run(QStringLiteral("homepageapi.setTemplateDownDir(%1)").arg(expand(named))),
             stored ? QStringLiteral("boolean:true") : QStringLiteral("boolean:false"));

    const QStringList got = eval(QStringLiteral("eval(homepageapi.getTemplateDownDir())")).toStringList();
    QCOMPARE(got.value(0), expand(inEffect));
    bool number = false;
    const quint64 free = got.value(1).toULongLong(&number);
    QVERIFY2(number && free > 0, qPrintable(got.value(1)));
    // Reading the file directly shows that a refused folder was not written: the path stored at
    // the start is still there.
    QSettings file(commonSettingsPath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("vrdhomeoptions/TemplateDownPath")).toString(),
             stored ? expand(inEffect) : base + QStringLiteral("/stored"));
}

void tst_KHomePageJSApi::openPath_data()
{
    QTest::addColumn<QString>("path"); // below the scratch folder
    QTest::addColumn<bool>("opened");
    QTest::newRow("folder") << "folder" << true;
    // "#" starts a fragment and "%" an escape in an address, so the path must be encoded when it
    // becomes one and come back the same.
    QTest::newRow("folder-odd-name") << "a #b% c" << true;
    QTest::newRow("file") << "file.txt" << false;
    QTest::newRow("missing") << "missing" << false;
}

void tst_KHomePageJSApi::openPath()
{
    QFETCH(QString, path);
    QFETCH(bool, opened);
    const QString base = m_scratch.path();
    QVERIFY(QDir(base).mkpath(QStringLiteral("folder")));
    QVERIFY(QDir(base).mkpath(QStringLiteral("a #b% c")));
    QVERIFY(hptest::writeFile(base + QStringLiteral("/file.txt"), "x"));
    // Stands in for the system's handler of file addresses, so that the requests can be counted
    // and compared.
    KUrlRecorder fileManager({QStringLiteral("file")});

    const QString full = base + QLatin1Char('/') + path;
    QCOMPARE(run(QStringLiteral("homepageapi.openPath(%1)").arg(hptest::scriptLiteral(full))),
             opened ? QStringLiteral("boolean:true") : QStringLiteral("boolean:false"));
    const QList<QUrl> urls = fileManager.urls();
    QCOMPARE(urls.size(), opened ? 1 : 0);
    if (opened) {
        QVERIFY2(urls.at(0).isLocalFile(), qPrintable(urls.at(0).toString()));
        QCOMPARE(urls.at(0).toLocalFile(), full);
    }
}

void tst_KHomePageJSApi::openUrl_data()
{
    QTest::addColumn<QString>("address"); // script value
    QTest::addColumn<QString>("opened");  // what the system is asked to open; empty: nothing
    QTest::newRow("http") << "'http://example.invalid/a?b=1#c'" << "http://example.invalid/a?b=1#c";
    QTest::newRow("https") << "'https://example.invalid/'" << "https://example.invalid/";
    QTest::newRow("mailto") << "'mailto:ann@example.invalid'" << "mailto:ann@example.invalid";
    QTest::newRow("file") << "'file:///etc/passwd'" << "";
    QTest::newRow("smb") << "'smb://server/share'" << "";
    QTest::newRow("javascript") << "'javascript:alert(1)'" << "";
    QTest::newRow("data") << "'data:text/html,x'" << "";
    // The scheme is allowed, but the host is empty; the address is refused for that.
    QTest::newRow("without-host") << "'http:///etc/passwd'" << "";
    QTest::newRow("number") << "5" << "";
}

// A page may be anyone's: only web and mail addresses reach the system.
void tst_KHomePageJSApi::openUrl()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    // Every scheme has a handler, so only the filter can keep an address back.
    KUrlRecorder system({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
                         QStringLiteral("file"), QStringLiteral("smb"), QStringLiteral("javascript"),
                         QStringLiteral("data")});
    if (opened.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^refused to hand the address")));

    QCOMPARE(run(QStringLiteral("homepageapi.openUrl(%1)").arg(address)),
             opened.isEmpty() ? QStringLiteral("boolean:false") : QStringLiteral("boolean:true"));
    // Comparing the whole list also shows that an address is handed over once.
    QCOMPARE(system.urls(), opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
}

void tst_KHomePageJSApi::startupOption_data()
{
    QTest::addColumn<QString>("isStart");
    QTest::addColumn<bool>("startsWithHomepage");
    QTest::newRow("true") << "true" << true;
    QTest::newRow("false") << "false" << false;
    QTest::newRow("one") << "1" << true;
    QTest::newRow("zero") << "0" << false;
    // A non-empty text such as '0' or 'false' is true in JavaScript, but here it counts as false,
    // the way QVariant converts text to bool.
    QTest::newRow("text-zero") << "'0'" << false;
    QTest::newRow("text-false") << "'false'" << false;
    QTest::newRow("text-yes") << "'yes'" << true;
    QTest::newRow("empty-text") << "''" << false;
    QTest::newRow("null") << "null" << false;
    QTest::newRow("undefined") << "undefined" << false;
}

void tst_KHomePageJSApi::startupOption()
{
    QFETCH(QString, isStart);
    QFETCH(bool, startsWithHomepage);
    // Start from the opposite state, so that the row's change is visible.
    setStartWithBlank(startsWithHomepage);

    QCOMPARE(run(QStringLiteral("homepageapi.setAutoStartTemplate(%1)").arg(isStart)), QStringLiteral("boolean:true"));
    QCOMPARE(run(QStringLiteral("homepageapi.getAutoStartTemplate()")),
             startsWithHomepage ? QStringLiteral("boolean:true") : QStringLiteral("boolean:false"));

    // The two keys are expected as opposites: starting with the homepage stores StartWithBlank 0
    // and StartWithHome 1.
    QSettings file(commonSettingsPath(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("vrdhomeoptions"));
    QCOMPARE(file.value(QStringLiteral("StartWithBlank")).toString(),
             startsWithHomepage ? QStringLiteral("0") : QStringLiteral("1"));
    QCOMPARE(file.value(QStringLiteral("StartWithHome")).toString(),
             startsWithHomepage ? QStringLiteral("1") : QStringLiteral("0"));
}

void tst_KHomePageJSApi::startupOptionReadsTheFile()
{
    for (const char* blank : {"1", "0"}) {
        {
            // The end of the block destroys the QSettings object, which writes the value to disk
            // before the script asks for it.
            QSettings file(commonSettingsPath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("vrdhomeoptions/StartWithBlank"), QString::fromLatin1(blank));
        }
        // The file was changed from outside the setting functions, so a value kept in memory would
        // give a wrong answer in one of the two rounds.
        QCOMPARE(run(QStringLiteral("homepageapi.getAutoStartTemplate()")),
                 QByteArray(blank) == "1" ? QStringLiteral("boolean:false") : QStringLiteral("boolean:true"));
    }
}

void tst_KHomePageJSApi::homepageTab_data()
{
    QTest::addColumn<QString>("isOk");
    QTest::newRow("finished-true") << "true";
    QTest::newRow("finished-false") << "false";
    QTest::newRow("finished-undefined") << "undefined";
}

// The tab's own object: in the homepage, and its finish report shows the main view.
void tst_KHomePageJSApi::homepageTab()
{
    QFETCH(QString, isOk);
    KxMainWindow* window = KxApplication::instance()->createMainWindow();
    QVERIFY2(window, "the shell made no main window");
    window->show();
    KHomepageMainWindow& tab = KHomepage::instance()->mainWindow();
    KHomepage::instance()->showHomepage();
    QVERIFY2(tab.hasWindow(), "showHomepage opened no tab");
    QVERIFY2(tab.jsApi(), "the tab made no page API object");
    QWebFrame* frame = tab.mainView()->page()->mainFrame();
    // The page may have loaded already while the tab was being opened, so the title decides
    // whether to wait. The spy is made first, so a signal cannot slip in between.
    QSignalSpy loaded(tab.mainView(), &QWebView::loadFinished);
    if (frame->title() != QLatin1String("online"))
        QVERIFY2(hptest::waitForSignal(loaded), qPrintable(QStringLiteral("the tab stayed on \"%1\"").arg(frame->title())));
    QCOMPARE(frame->title(), QStringLiteral("online"));

    QCOMPARE(frame->evaluateJavaScript(QStringLiteral("typeof homepageapi")).toString(), QStringLiteral("object"));
    // Starting on index 0 makes the switch to 1 visible. Each value of isOk must lead there, also
    // false and undefined.
    tab.layout()->setCurrentIndex(0);
    frame->evaluateJavaScript(QStringLiteral("homepageapi.onFinished(%1)").arg(isOk));
    QCOMPARE(tab.layout()->currentIndex(), 1);

    // The tab is closed while the main window still exists; the window created above is deleted
    // last.
    tab.closeWindow();
    QVERIFY2(!tab.hasWindow(), "closeWindow left the tab open");
    delete window;
}

HP_TEST_MAIN(tst_KHomePageJSApi)
#include "tst_khomepagejsapi.moc"
