/*
 * Checks that the shell, the homepage plugin and the cloud client show their texts in the
 * interface language, given by its lcid: 1033 English, 2052 Chinese, 1041 Japanese. Each test
 * takes a row from its _data() function and passes an environment with the language to
 * HP_RUN_IN_CHILD. The lines after that macro work on the application of the child process, whose
 * main window init() creates and cleanup() destroys. A pre-application hook has put the catalogues
 * in place before that application starts. Expected texts are written out in full, so a changed
 * translation needs its row changed too.
 */
#include "hptest.h"
#include "ktestserver.h"
#include "kteststore.h"
#include "kurlrecorder.h"

#include "config/khomepagesettings.h"
#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "download/ktemplatefolder.h"
#include "jsapi/kdownloadhistory.h"
#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/tav.h"

#include "driftcase/kskivclient.h"
#include "jsapi/khomepagejsapi.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QApplication>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QLibraryInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRawFont>
#include <QSet>
#include <QTabBar>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QWebView>

#include <memory>

namespace {

// Before the application exists, in every process: the staged catalogues
// where the shell and the plugin look for them, and a config.ini that names
// no online homepage, so that nothing is requested from anywhere.
void prepareAppFolder()
{
    const QString stage = hptest::stagedAppDir();
    for (const QString& folder : {QString(), QStringLiteral("/addins/homepage")}) {
        // Source and target use the same relative folder, so a catalogue staged under
        // addins/homepage arrives under addins/homepage of the test's own application folder.
        const QDir from(stage + folder);
        for (const QString& qm : from.entryList({QStringLiteral("*.qm")}, QDir::Files))
            hptest::writeFile(hptest::appDir() + folder + QLatin1Char('/') + qm, hptest::readFile(from.filePath(qm)));
    }
    hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[1033]\n");
    // The cloud client beside the shell, which then registers it.
    if (qEnvironmentVariableIsSet("TST_CLOUD_CLIENT"))
        QFile::copy(stage + QStringLiteral("/libdriftcase.so"), hptest::appDir() + QStringLiteral("/libdriftcase.so"));
}
// The constant exists for its initializer: the comma expression registers the hook during static
// initialization, before main() can create the application, and then yields true.
const bool g_hookSet = (hptest::setPreAppHook(prepareAppFolder), true);

// Starts from an empty environment, not a copy of the system's: language(2052) holds just
// HP_TEST_ARGS with "--lang 2052". Callers that need more variables insert them before handing it
// to HP_RUN_IN_CHILD.
QProcessEnvironment language(int lcid)
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HP_TEST_ARGS"), QStringLiteral("--lang %1").arg(lcid));
    return env;
}

// Goes through the plugin's instance, so it is called only after HP_RUN_IN_CHILD or, in cleanup(),
// once m_window is known to exist.
KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

// Texts that kept an English word: under Chinese and Japanese every text of
// the menus, the toolbar and the task pane is translated (a mnemonic such as
// "(&F)" is no word).
QStringList englishLeft(const QStringList& texts)
{
    static const QRegularExpression mnemonic(QStringLiteral("\\(&[A-Z]\\)"));
    // Two adjacent ASCII letters make a word, so a single letter passes. "任务窗格(&T)" is accepted,
    // "Task Pane" is reported.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{2,}"));
    QStringList left;
    for (const QString& text : texts) {
        // remove() edits in place, so it works on a copy and the list returned keeps the text as
        // shown, mnemonic included.
        if (QString(text).remove(mnemonic).contains(word))
            left << text;
    }
    return left;
}

// The mnemonic letter of a menu or button text ("&Open", "打开(&O)"), or 0.
QChar mnemonicOf(const QString& text)
{
    // An escaped "&&" is masked by two characters, not one, so that positions still fit the
    // unmasked text. In "R&&D &Save" the first lone ampersand is at 5, and the letter at 6 gives
    // S. Upper case makes "&o" and "&O" count as the same key; an ampersand at the very end gives
    // the null QChar.
    const int at = QString(text).replace(QLatin1String("&&"), QLatin1String("__")).indexOf(QLatin1Char('&'));
    return at >= 0 && at + 1 < text.size() ? text.at(at + 1).toUpper() : QChar();
}

// Keeps the menu order and leaves out separators and hidden actions, so comparing the result with
// a list also checks the order and that nothing extra is visible.
QStringList actionTexts(const QList<QAction*>& actions)
{
    QStringList texts;
    for (QAction* a : actions) {
        if (!a->isSeparator() && a->isVisible())
            texts << a->text();
    }
    return texts;
}

} // namespace

// Qt Test finds the tests through the private slots: initTestCase() runs once, init() and
// cleanup() run around each data row, and a slot named like a test with _data added supplies its
// rows.
class tst_UiLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void shellTexts_data();
    void shellTexts();
    void failureMessage_data();
    void failureMessage();
    void collectionFolder_data();
    void collectionFolder();
    void collectionOfAnotherLanguage_data();
    void collectionOfAnotherLanguage();
    void folderDialogTitle_data();
    void folderDialogTitle();
    void cloudLoginWindow_data();
    void cloudLoginWindow();
    void cjkFace_data();
    void cjkFace();

private:
    // Owned by this object from init() to cleanup(). It stays null in the parent process, which is
    // how cleanup() knows there is nothing to take down.
    KxMainWindow* m_window = nullptr;
};

void tst_UiLanguage::initTestCase()
{
    // A skip here skips all the tests, since without the staged catalogues no translated text
    // could appear.
    if (hptest::stagedAppDir().isEmpty())
        QSKIP("no staged application folder (HP_APP_STAGE); run through ctest");
}

void tst_UiLanguage::init()
{
    // The parent only launches the child for a row and needs no window of its own.
    if (!hptest::isChild())
        return;
    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_UiLanguage::cleanup()
{
    if (!m_window)
        return;
    // The homepage window goes first, while the main window that holds its tab still exists. This
    // also runs after tests that never open the homepage, such as cjkFace(), so closeWindow() has
    // to accept that case.
    tab().closeWindow();
    delete m_window;
    // Reset so that a later cleanup() does not delete the same window again if no new one was
    // made.
    m_window = nullptr;
}

void tst_UiLanguage::shellTexts_data()
{
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QStringList>("menus");
    QTest::addColumn<QStringList>("viewMenu");
    QTest::addColumn<QString>("taskPane");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("windowTitle");

    // The homepage command must stay first in viewMenu: shellTexts() looks for that entry in the
    // toolbar and triggers the first action to open the homepage. The window title is the caption,
    // " - " and the product's name in the same language.
    QTest::newRow("en") << 1033 << QStringList{"&File", "&View"}
                        << QStringList{"&Homepage Tab", "&Go to Homepage", "&Task Pane"} << "Task Pane" << "Homepage"
                        << "Homepage - Word Processor";
    QTest::newRow("zh-cn") << 2052 << QStringList{"文件(&F)", "视图(&V)"}
                           << QStringList{"首页标签(&H)", "转到首页(&G)", "任务窗格(&T)"} << "任务窗格" << "首页"
                           << "首页 - 文字处理";
    QTest::newRow("ja") << 1041 << QStringList{"ファイル(&F)", "表示(&V)"}
                        << QStringList{"ホーム タブ(&H)", "ホームへ移動(&G)", "作業ウィンドウ(&T)"} << "作業ウィンドウ" << "ホーム"
                        << "ホーム - ワープロ";
}

// The shell's menus, toolbar and task pane, the plugin's commands in them,
// and the homepage tab, in the interface language.
void tst_UiLanguage::shellTexts()
{
    QFETCH(int, lcid);
    QFETCH(QStringList, menus);
    QFETCH(QStringList, viewMenu);
    QFETCH(QString, taskPane);
    QFETCH(QString, caption);
    QFETCH(QString, windowTitle);
    HP_RUN_IN_CHILD(language(lcid));

    QCOMPARE(actionTexts(m_window->menuBar()->actions()), menus);
    QCOMPARE(actionTexts(m_window->viewMenu()->actions()), viewMenu);
    auto* dock = m_window->findChild<QWidget*>(QStringLiteral("taskpane"));
    QVERIFY(dock);
    QCOMPARE(dock->windowTitle(), taskPane);

    QStringList toolBar;
    for (QToolButton* button : m_window->toolBar()->findChildren<QToolButton*>()) {
        // A button with a default action is judged by the action's text, which is the text shared
        // with the menu.
        if (button->isVisible())
            toolBar << (button->defaultAction() ? button->defaultAction()->text() : button->text());
    }
    // The toolbar shows the homepage command without a mnemonic, so the menu text is stripped
    // before the lookup.
    QVERIFY2(toolBar.contains(tav::withoutMnemonic(viewMenu.first())),
             qPrintable(QStringLiteral("no homepage button among: ") + toolBar.join(QLatin1String(" | "))));

    // Each item of the View menu, and each entry of the pane of an empty window, has a key of its own.
    auto* startPane = m_window->findChild<QWidget*>(QStringLiteral("startpane"));
    // The pane belongs to a window without tabs, so it is examined before the homepage is opened
    // further down.
    QVERIFY2(startPane && startPane->isVisible(), "no start pane in the window without tabs");
    QStringList startEntries;
    for (QPushButton* button : startPane->findChildren<QPushButton*>()) {
        if (button->isVisible())
            startEntries << button->text();
    }
    QCOMPARE(startEntries.size(), 3);
    for (const QStringList& group : {viewMenu, startEntries}) {
        // The set is new for each group: a key may occur in both the View menu and the start pane,
        // but not twice within one of them.
        QSet<QChar> keys;
        for (const QString& text : group) {
            const QChar key = mnemonicOf(text);
            QVERIFY2(!key.isNull(), qPrintable(QStringLiteral("no mnemonic: ") + text));
            QVERIFY2(!keys.contains(key), qPrintable(QStringLiteral("a second ") + key + QStringLiteral(": ") + text));
            keys.insert(key);
        }
    }

    // Collects the remaining texts for one search. Labels, and the buttons of the task pane, are
    // added without asking isVisible(), so a hidden one has to be translated as well.
    QStringList shown = toolBar + actionTexts(m_window->fileMenu()->actions()) + viewMenu + startEntries;
    for (QLabel* label : startPane->findChildren<QLabel*>())
        shown << label->text();
    shown << m_window->toolBar()->windowTitle();
    for (QPushButton* button : dock->findChildren<QPushButton*>())
        shown << button->text();
    for (QLabel* label : dock->findChildren<QLabel*>())
        shown << label->text();
    // In English every text would count as left over, so only the exact comparisons apply to that
    // row.
    if (lcid != 1033) {
        const QStringList left = englishLeft(shown);
        QVERIFY2(left.isEmpty(), qPrintable(QStringLiteral("still in English: ") + left.join(QLatin1String(" | "))));
    }

    // The homepage through its menu command, as a user opens it.
    m_window->viewMenu()->actions().first()->trigger();
    QVERIFY(tab().hasWindow());
    QTabBar* bar = m_window->getMdiArea()->tabBarEx()->findChild<QTabBar*>();
    QVERIFY(bar);
    // Without a tab currentIndex() is -1 and tabText() gives an empty string, so a homepage that
    // opened no tab fails here.
    QCOMPARE(bar->tabText(bar->currentIndex()), caption);
    QCOMPARE(bar->tabToolTip(bar->currentIndex()), caption);
    QCOMPARE(m_window->windowTitle(), windowTitle);
    // The plugin finds its own tab by the caption it gave it.
    QVERIFY2(tab().isHomepageTabCurrent(), "the homepage tab is not taken for the homepage");
}

void tst_UiLanguage::failureMessage_data()
{
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QString>("title"); // the link's, in the page's language
    QTest::addColumn<QString>("message");
    // Qt's own button text, when the system has Qt's catalogue of the language.
    QTest::addColumn<QString>("qtCatalogue");
    QTest::addColumn<QString>("okButton");

    // With a link title the message names the title and puts the file name in parentheses;
    // otherwise it names the file alone. Each language has its own quotation marks, and they are
    // part of the comparison.
    QTest::newRow("en") << 1033 << "" << "Failed in downloading \"letter.vrt\"." << "" << "OK";
    QTest::newRow("zh-cn") << 2052 << "" << "下载“letter.vrt”失败。" << "qtbase_zh_CN.qm" << "确定";
    QTest::newRow("ja") << 1041 << "" << "「letter.vrt」のダウンロードに失敗しました。" << "qtbase_ja.qm" << "OK";
    QTest::newRow("en-title") << 1033 << "Business letter" << "Failed in downloading \"Business letter\" (letter.vrt)."
                              << "" << "OK";
    QTest::newRow("zh-cn-title") << 2052 << "商务信函" << "下载“商务信函”（letter.vrt）失败。" << "qtbase_zh_CN.qm"
                                 << "确定";
    QTest::newRow("ja-title") << 1041 << "ビジネスレター" << "「ビジネスレター」（letter.vrt）のダウンロードに失敗しました。"
                              << "qtbase_ja.qm" << "OK";
}

void tst_UiLanguage::failureMessage()
{
    QFETCH(int, lcid);
    QFETCH(QString, title);
    QFETCH(QString, message);
    QFETCH(QString, qtCatalogue);
    QFETCH(QString, okButton);
    HP_RUN_IN_CHILD(language(lcid));

    // Nothing listens on this port, so the download fails on the local machine without any server.
    const quint16 closed = KTestServer::closedPort();
    QVERIFY(closed);
    QStringList texts;
    QStringList buttons;
    // Answers the message box, whether it runs modal or only shows.
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, this, [&texts, &buttons] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // Boxes that are hidden or have no OK button are passed over, and a later tick looks
            // again.
            if (!box || !box->isVisible() || !box->button(QMessageBox::Ok))
                continue;
            // Both texts are read before the click, since the click closes the box.
            texts << box->text();
            buttons << box->button(QMessageBox::Ok)->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    // Has to run before startDownload(): a modal box spins its own event loop inside that call,
    // and only a timer already active can answer it there.
    answerer.start(20);
    const QString file = templateFilePath(QStringLiteral("c"), QStringLiteral("letter.vrt"));
    QUrl link(QStringLiteral("http://127.0.0.1:%1/t/letter?wdid=1").arg(closed));
    // The title travels as percent-encoded UTF-8, which is pure ASCII, so fromLatin1() loses
    // nothing. "Business letter" makes the query "wdid=1&title=Business%20letter".
    if (!title.isEmpty())
        link.setQuery(link.query() + QStringLiteral("&title=") + QString::fromLatin1(QUrl::toPercentEncoding(title)));
    KHomepage::instance()->startDownload(KDownloadRequest(link, file, QString()));
    QTRY_COMPARE_WITH_TIMEOUT(texts.size(), 1, 10000);
    QCOMPARE(texts.first(), message);
    // The message is checked in any case; the button's text only where the catalogue it comes from
    // is present.
    if (qtCatalogue.isEmpty()
        || QFileInfo::exists(QLibraryInfo::location(QLibraryInfo::TranslationsPath) + QLatin1Char('/') + qtCatalogue))
        QCOMPARE(buttons.first(), okButton);
}

void tst_UiLanguage::collectionFolder_data()
{
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QString>("folder");
    // Only the first line of the notice; collectionFolder() looks for the path in the whole text.
    QTest::addColumn<QString>("arrived");
    QTest::newRow("en") << 1033 << "Template collections" << "The template collection \"pack.zip\" has been downloaded.";
    QTest::newRow("zh-cn") << 2052 << "模板合集" << "模板合集“pack.zip”已下载。";
    QTest::newRow("ja") << 1041 << "テンプレート集" << "テンプレート集「pack.zip」をダウンロードしました。";
}

// The store names the collection category the same in every language; its
// packages land in the folder of the interface language, stay zip files and
// are not opened, since that same name is what tells them apart.
void tst_UiLanguage::collectionFolder()
{
    QFETCH(int, lcid);
    QFETCH(QString, folder);
    QFETCH(QString, arrived);
    HP_RUN_IN_CHILD(language(lcid));

    KTestServer server;
    KTestStore store(server);
    QVERIFY(server.start());
    const KTestStore::Template set = store.addTemplate("/t/set", QStringLiteral("pack.zip"), "the package");
    KHomepage::instance()->showHomepage();
    QVERIFY(tab().mainView());

    // Set up before the click, so that an opening at any moment of the download is counted.
    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    // The link says pack.docx while the store serves pack.zip, and the file is expected under the
    // served name. The link is the same for every row; only the folder expected on disk changes
    // with the language.
    emit tab().mainView()->linkClicked(
        server.url("/t/set?act=dl&wdid=9001&name=pack.docx&class=all%2F%E6%A8%A1%E6%9D%BF%E5%90%88%E9%9B%86"));
    const QString file = defaultTemplateDir().path() + QLatin1Char('/') + folder + QStringLiteral("/pack.zip");
    QTRY_VERIFY2_WITH_TIMEOUT(QFile::exists(file), qPrintable(file + QStringLiteral(" was not written")), 10000);
    // The file can exist before all of it is written, so the content is awaited separately.
    QTRY_COMPARE(hptest::readFile(file), set.content);
    QVERIFY(isFileSetPath(file));
    // A signal that must not come cannot be waited for, so the event loop gets 100 ms in which a
    // wrong opening would show up.
    QTest::qWait(100);
    QCOMPARE(opened.count(), 0);
    // Not opened, so the suite says where it went.
    QMessageBox* notice = KHomepage::instance()->collectionNotice()->box();
    QTRY_VERIFY(notice && notice->isVisible());
    // The text has the sentence on its first line; the folder follows and is compared with the
    // platform's own separators.
    QCOMPARE(notice->text().section(QLatin1Char('\n'), 0, 0), arrived);
    QVERIFY2(notice->text().contains(QDir::toNativeSeparators(QFileInfo(file).absolutePath())), qPrintable(notice->text()));
    const QStringList left = lcid == 1033 ? QStringList() : englishLeft({notice->accessibleName()});
    QVERIFY2(left.isEmpty(), qPrintable(notice->accessibleName()));
    notice->close();
}

void tst_UiLanguage::folderDialogTitle_data()
{
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QString>("title");
    QTest::newRow("en") << 1033 << "Choose the Template Folder";
    QTest::newRow("zh-cn") << 2052 << "选择模板文件夹";
    QTest::newRow("ja") << 1041 << "テンプレート フォルダーの選択";
}

// The page's selectDir asks with a dialog that says what it is for.
void tst_UiLanguage::folderDialogTitle()
{
    QFETCH(int, lcid);
    QFETCH(QString, title);
    HP_RUN_IN_CHILD(language(lcid));

    QWebView view;
    KHomePageJSApi api(&view, KHomepage::instance());
    // Shared with the callback, which holds its own reference and so stays valid even if it is
    // kept longer than this function runs.
    const auto shown = std::make_shared<QString>();
    // Installed before selectDir(), which does not return until its dialog is closed.
    hptest::answerNextModal([shown](QWidget* w) {
        *shown = w->windowTitle();
        w->close();
    });
    // Closing the dialog chooses no folder, and the page is still answered with "['ok']".
    QCOMPARE(api.selectDir(QString()).toString(), QStringLiteral("['ok']"));
    QCOMPARE(*shown, title);
}

void tst_UiLanguage::collectionOfAnotherLanguage_data()
{
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QString>("earlierFolder");
    QTest::addColumn<QString>("folder");
    // The lcid is the language of the current run; earlierFolder is the name the folder had under
    // the other language, and folder is where a new download would go.
    QTest::newRow("japanese-then-english") << 1033 << QString::fromUtf8("テンプレート集") << "Template collections";
    QTest::newRow("english-then-chinese") << 2052 << "Template collections" << QString::fromUtf8("模板合集");
}

// A collection downloaded under another interface language stays in that
// language's folder: opened from the history it goes to the system's zip
// handler, not into the suite, and its link finds it there instead of
// downloading it a second time.
void tst_UiLanguage::collectionOfAnotherLanguage()
{
    QFETCH(int, lcid);
    QFETCH(QString, earlierFolder);
    QFETCH(QString, folder);
    HP_RUN_IN_CHILD(language(lcid));

    KTestServer server;
    KTestStore store(server);
    QVERIFY(server.start());
    const KTestStore::Template set = store.addTemplate("/t/set", QStringLiteral("pack.zip"), "the package");
    // The checksum goes with the first download and again with the link, which lets the second
    // request be matched to the file already on disk.
    const QString md5 = QString::fromLatin1(QCryptographicHash::hash(set.content, QCryptographicHash::Md5).toHex());
    KHomepage::instance()->showHomepage();
    QVERIFY(tab().mainView());

    // What the earlier run under the other language left: its download into its folder.
    const QString earlier = defaultTemplateDir().path() + QLatin1Char('/') + earlierFolder + QStringLiteral("/pack.zip");
    // This folder belongs to the other language, so the test creates it itself.
    QVERIFY(QDir().mkpath(QFileInfo(earlier).path()));
    QSignalSpy downloaded(KHomepage::instance()->downloader(), &KDownloader::templateDownloaded);
    KHomepage::instance()->startDownload(KDownloadRequest(server.url("/t/set?act=dl&wdid=9002"), earlier, md5));
    QVERIFY(hptest::waitForSignal(downloaded));
    QCOMPARE(hptest::readFile(earlier), set.content);
    // Taken after the first download has finished; an unchanged count later proves that the link
    // was answered from disk.
    const int requests = server.requestCount();

    // Covers both ways in, the history and the link, since the count is read only after the two
    // have run.
    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    KUrlRecorder system({QStringLiteral("file")});
    QVERIFY(KDownloadHistory::open(earlier));
    QCOMPARE(system.urls(), QList<QUrl> {QUrl::fromLocalFile(earlier)});

    emit tab().mainView()->linkClicked(server.url(
        "/t/set?act=dl&wdid=9002&name=pack.docx&class=all%2F%E6%A8%A1%E6%9D%BF%E5%90%88%E9%9B%86&md5=" + md5.toLatin1()));
    // The spy already holds the first download, so 2 means that the link also reported a finished
    // template. Its first argument is the path, which must be the earlier folder's.
    QTRY_COMPARE(downloaded.count(), 2);
    QCOMPARE(downloaded.last().at(0).toString(), earlier);
    QCOMPARE(server.requestCount(), requests);
    const QString here = defaultTemplateDir().path() + QLatin1Char('/') + folder + QStringLiteral("/pack.zip");
    QVERIFY2(!QFile::exists(here), qPrintable(here + QStringLiteral(" was downloaded again")));
    QTest::qWait(100);
    QCOMPARE(opened.count(), 0);
}

void tst_UiLanguage::cloudLoginWindow_data()
{
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("en") << 1033 << "Cloud account" << "Log in" << "Cancel";
    QTest::newRow("zh-cn") << 2052 << "云账户" << "登录" << "取消";
    QTest::newRow("ja") << 1041 << "クラウド アカウント" << "ログイン" << "キャンセル";
}

// The cloud client, bound when the page first needs it, brings its own catalogue.
void tst_UiLanguage::cloudLoginWindow()
{
    QFETCH(int, lcid);
    QFETCH(QString, title);
    QFETCH(QString, login);
    QFETCH(QString, cancel);
    QProcessEnvironment env = language(lcid);
    // prepareAppFolder() reads this variable in the child before its application exists and then
    // copies the client library, so it must be in the environment before the child starts.
    env.insert(QStringLiteral("TST_CLOUD_CLIENT"), QStringLiteral("1"));
    HP_RUN_IN_CHILD(env);

    KSkivClient* client = KSkivClient::instance();
    QVERIFY2(client, "the cloud client was not bound");
    client->openWebsite(QStringLiteral("logintype:select"));
    QWidget* window = nullptr;
    // Found by object name, because the title is what is under test. The search follows
    // openWebsite() directly, so the window must be visible when that call returns and must not
    // run modal inside it.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("skivLoginWindow") && w->isVisible())
            window = w;
    }
    QVERIFY2(window, "no login window");
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("login"))->text(), login);
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("cancel"))->text(), cancel);
    window->close();
}

void tst_UiLanguage::cjkFace_data()
{
    QTest::addColumn<int>("lcid");
    QTest::addColumn<QString>("face");
    // The two languages expect different faces for the same characters, so one fixed fallback font
    // cannot satisfy both rows.
    QTest::newRow("zh-cn") << 2052 << "WenQuanYi Micro Hei";
    QTest::newRow("ja") << 1041 << "Noto Sans CJK JP";
}

// Characters that Chinese and Japanese share, as the widgets draw them: in
// a face with the interface language's forms, whatever the system's language.
void tst_UiLanguage::cjkFace()
{
    QFETCH(int, lcid);
    QFETCH(QString, face);
    QProcessEnvironment env = language(lcid);
    // C.UTF-8 names no language, so the choice of face can follow only the --lang argument.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    HP_RUN_IN_CHILD(env);

    if (!QFontDatabase().families().contains(face))
        QSKIP(qPrintable(face + QStringLiteral(" is not installed (scripts/setup installs it)")));
    // Uses the menu bar's own font, so that the face found is the one a widget of the shell would
    // draw with.
    QTextLayout layout(QString::fromUtf8("直骨"), m_window->menuBar()->font());
    // glyphRuns() gives nothing until the layout has a line, so one is created although nothing is
    // painted.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    // Each run has a single font. If one of the two characters came from a fallback, a second run
    // would add its face and the list would no longer equal the one expected name.
    for (const QGlyphRun& run : layout.glyphRuns())
        faces << run.rawFont().familyName();
    QCOMPARE(faces, QStringList{face});
}

// The class is defined in a .cpp file, so its moc code is included below, where the full
// definition is known.
HP_TEST_MAIN(tst_UiLanguage)
#include "tst_uilanguage.moc"
