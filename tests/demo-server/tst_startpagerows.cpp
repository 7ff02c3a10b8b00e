/*
 * Drives the start page inside a real main window and compares what its rows show with files that
 * the tests write beforehand. The tests share one window, one demo server, one clock and a
 * Documents path, all set up once in initTestCase(). Running the server gives the online page and
 * stopping it gives the local one, so a test picks its page through showOnlinePage() or
 * showLocalPage(), and those that may stop the server start it again at their end. The page is
 * read and operated through script, clicks and key presses. Files, pins and recent entries must be
 * in place before the page loads.
 */
#include "demohomepage.h"
#include "hptest.h"
#include "kdemoserver.h"
#include "ktestclock.h"

#include "plugin/khomepage.h"
#include "storage/krecentpins.h"
#include "web/kwebview.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxsubwindow.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QUrl>
#include <QWebFrame>

#include <memory>

using namespace demohome;

namespace {

// The desktop's Templates folder, named before anything asks where it is.
QString templatesFolder()
{
    return hptest::homeDir() + QStringLiteral("/Templates");
}

// Writes the user-dirs.dirs file that maps the Templates folder to the same path templatesFolder()
// returns, so the tests and the application look in one place.
void nameTemplatesFolder()
{
    hptest::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                      "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n");
}
// The comma expression exists for its side effect: the hook is registered while this
// namespace-scope constant is initialised, before main() runs.
const bool g_named = (hptest::setPreAppHook(nameTemplatesFolder), true);

// Sets the file's modification time. ReadWrite opens the file without truncating it, so the
// content written before stays; returns false if opening or setting the time fails.
bool setModified(const QString& path, const QDateTime& when)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite) && file.setFileTime(when, QFileDevice::FileModificationTime);
}

// The entry's time in the desktop's list of recent files, as another program would have left it.
bool setUsed(const QString& path, const QDateTime& when)
{
    // The list is edited as plain text, so the entry must already be on disk: call this only after
    // KxRecentDocuments::writePending() has succeeded.
    const QString list = KxRecentDocuments::defaultFilePath();
    QByteArray xbel = hptest::readFile(list);
    const QByteArray href = "href=\"" + QUrl::fromLocalFile(path).toEncoded() + "\"";
    const int at = xbel.indexOf(href);
    // The search starts at the href, so it relies on the modified attribute following the href
    // within the same entry.
    const int from = xbel.indexOf(" modified=\"", at);
    // 11 is the length of the text from the space before modified to its opening quote. With from
    // at 100 the value starts at 111; if the closing quote is at 131, 131 - 100 - 11 = 20
    // characters are replaced.
    const int to = xbel.indexOf('"', from + 11);
    // A missing entry or attribute ends here, before anything is written back, and callers turn
    // the false into a test failure.
    if (at < 0 || from < 0 || to < 0)
        return false;
    xbel.replace(from + 11, to - from - 11, when.toUTC().toString(Qt::ISODate).toLatin1());
    return hptest::writeFile(list, xbel);
}

} // namespace

// The rows of the start page that the user's own files fill: the recent
// documents with their filters and groups, My templates with New and Remove
// (asking first), the gallery of the suite's own templates offline and
// under "Included" online, and the Open… tile; through the real tab.
class tst_StartPageRows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void recentFilters_data();
    void recentFilters();
    void recentGroupsByDate();
    void myTemplates_data();
    void myTemplates();
    void myTemplatesEmpty();
    void removeAsksFirst();
    void offlineGallery();
    void includedOnline();
    void openTile();

private:
    QList<KxSubWindow*> documents() const;
    // Closes the tabs that hold documents and leaves the homepage's tab open.
    void closeDocuments();
    // Recent documents of each application, one of them pinned; the page shown again.
    void seedRecent();
    // Both functions return false if the expected page does not appear; this one leaves the server
    // stopped.
    bool showLocalPage();
    bool showOnlinePage();
    QStringList cardsIn(const QString& list) const;
    QStringList groupTitles() const { return texts(QStringLiteral("#docs .doc-group .group-title")); }

    // Created in initTestCase() and reset after the window is deleted, so the server outlives the
    // window that loads pages from it.
    std::unique_ptr<KDemoServer> m_server;
    // Owned by the test: created in initTestCase() and deleted in cleanupTestCase().
    KxMainWindow* m_window = nullptr;
    KTestClock m_clock;
    QString m_docs;
};

// Collects documents in tab order. A tab whose widget is not a KxSubWindow is skipped, which is
// why the tests can expect a size of exactly 1 while the homepage's tab is open too.
QList<KxSubWindow*> tst_StartPageRows::documents() const
{
    QList<KxSubWindow*> list;
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    for (int i = 0; i < bar->count(); ++i) {
        if (auto* doc = qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget()))
            list << doc;
    }
    return list;
}

void tst_StartPageRows::closeDocuments()
{
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    // Runs from the last tab to the first, because removing a tab shifts the indexes of those
    // after it. With three tabs, closing index 2 leaves 0 and 1 where they were.
    for (int i = bar->count() - 1; i >= 0; --i) {
        if (auto* doc = qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget())) {
            // The mark is cleared first, so the document does not count as having unsaved changes
            // when its tab closes.
            doc->setModified(false);
            m_window->getMdiArea()->closeTab(bar->subWindowAt(i));
        }
    }
}

// Returns the file names of the cards under the given selector, in page order;
// "/a/Work/Kickoff.pzt" becomes "Kickoff.pzt". The selector lands inside a double-quoted script
// string, so it may contain single quotes but not double ones. No match gives an empty list.
QStringList tst_StartPageRows::cardsIn(const QString& list) const
{
    return js(QStringLiteral("Array.prototype.map.call(document.querySelectorAll(\"%1 .doc-card\"),"
                             " function (c) { return c.getAttribute('data-path').split('/').pop(); })")
                  .arg(list))
        .toStringList();
}

bool tst_StartPageRows::showOnlinePage()
{
    // A server that already runs is left alone; one that a former test stopped is started before
    // the page is loaded.
    if (!m_server->isRunning() && !m_server->start())
        return false;
    navigateHome();
    return waitForGallery();
}

bool tst_StartPageRows::showLocalPage()
{
    // The server has to be down before navigating, since that is what makes the homepage fall back
    // to its local page.
    m_server->stop();
    navigateHome();
    return waitForLocalPage();
}

void tst_StartPageRows::initTestCase()
{
    m_server = std::make_unique<KDemoServer>(KDemoServer::Options());
    QVERIFY2(m_server->isValid(), qPrintable(m_server->errorString()));
    QVERIFY(m_server->start());
    // The server is running and installed before the homepage opens, because the last check here
    // waits for the online gallery. If any check fails, Qt Test skips the test functions.
    QVERIFY(demohome::install(*m_server));
    m_docs = hptest::homeDir() + QStringLiteral("/Documents");
    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    KHomepage::instance()->showHomepage();
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
}

void tst_StartPageRows::cleanupTestCase()
{
    closeDocuments();
    tab().closeWindow();
    delete m_window;
    m_server.reset();
}

// Qt Test calls this before each test function and again before each data row, so every row starts
// without open documents and without a remembered filter.
void tst_StartPageRows::init()
{
    if (tab().mainView())
        m_clock.drive(tab().mainView());
    m_clock.passQuietTime();
    closeDocuments();
    // recentFilters() ends with the "vrd" chip chosen, and the page remembers it. Without this
    // removal the next row would load with two cards, letter.vrd and old.vrd, instead of the five
    // it waits for.
    js(QStringLiteral("homepageapi.localstorageDel('recentFilter')"));
}

// Rebuilds the recent list and the pins from nothing. A failing QVERIFY only returns from this
// helper, so callers must check QTest::currentTestFailed() before they go on.
void tst_StartPageRows::seedRecent()
{
    // Documents are recorded on a worker: what an earlier row recorded lands first.
    QVERIFY(KxRecentDocuments::writePending(5000));
    // Removed only after the pending writes are done; a late one could otherwise put old entries
    // back.
    QFile::remove(KxRecentDocuments::defaultFilePath());
    // value_or() returns a set of its own, so unpinning inside the loop does not disturb the
    // iteration. No readable pins count as an empty set.
    for (const QString& path : KRecentPins::instance()->pinned().value_or(QSet<QString>()))
        KRecentPins::instance()->unpin(path);
    // The order of opening decides the order on the page: the last one opened, budget.xls, is the
    // most recent, and old.vrd the least.
    for (const char* name : {"old.vrd", "sheet.sq", "deck.pzd", "letter.vrd", "budget.xls"}) {
        const QString path = m_docs + QLatin1Char('/') + QLatin1String(name);
        hptest::writeFile(path, QByteArray("<html><body><p>") + name + "</p></body></html>");
        m_window->openDocument(path);
    }
    // Waits until all five entries are on disk, because the page and setUsed() work from the
    // stored list.
    QVERIFY(KxRecentDocuments::writePending(5000));
    closeDocuments();
    // deck.pzd was opened third of five, so its place at the front of the list can only come from
    // the pin.
    KRecentPins::instance()->pin(m_docs + QStringLiteral("/deck.pzd"));
}

void tst_StartPageRows::recentFilters_data()
{
    QTest::addColumn<bool>("local");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QStringList>("cards"); // the documents shown, in order
    // Two pages with four filters each make eight rows, named like "online-all" or
    // "local-spreadsheets".
    for (bool local : {false, true}) {
        const char* page = local ? "local" : "online";
        QTest::addRow("%s-all", page) << local << "all"
                                      << QStringList {"deck.pzd", "budget.xls", "letter.vrd", "sheet.sq", "old.vrd"};
        QTest::addRow("%s-documents", page) << local << "vrd" << QStringList {"letter.vrd", "old.vrd"};
        // budget.xls belongs with sheet.sq here: the filter goes by application, not by one file
        // suffix.
        QTest::addRow("%s-spreadsheets", page) << local << "sq" << QStringList {"budget.xls", "sheet.sq"};
        // Pinned first in every view.
        QTest::addRow("%s-presentations", page) << local << "prz" << QStringList {"deck.pzd"};
    }
}

// A chip shows all recent documents or those of one application; the page
// keeps the choice; the keyboard moves between the chips with the arrows.
void tst_StartPageRows::recentFilters()
{
    QFETCH(bool, local);
    QFETCH(QString, filter);
    QFETCH(QStringList, cards);
    seedRecent();
    // Stops here if seeding failed, as the comparisons below would only report follow-up errors.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(local ? showLocalPage() : showOnlinePage());
    // Waiting for all five also shows that the page starts unfiltered, since init() removed the
    // stored choice.
    QTRY_COMPARE(cardsIn(QStringLiteral("#docs")).size(), 5);
    QCOMPARE(texts(QStringLiteral("#docs-filters .chip")),
             (QStringList {"All", "Documents", "Spreadsheets", "Presentations"}));
    QCOMPARE(js(QStringLiteral("document.getElementById('docs-filters').getAttribute('role')")).toString(),
             QStringLiteral("toolbar"));
    click(QStringLiteral("#docs-filters .chip[data-key='%1']").arg(filter));
    QCOMPARE(cardsIn(QStringLiteral("#docs")), cards);
    QCOMPARE(texts(QStringLiteral("#docs-filters .chip[aria-pressed='true']")).size(), 1);
    QVERIFY(exists(QStringLiteral("#docs-filters .chip.is-active[data-key='%1'][aria-pressed='true']").arg(filter)));
    // The first group follows from the first card: "all" and "prz" start with the pinned deck.pzd,
    // while "vrd" and "sq" start with a document that seedRecent() has just opened, hence Today.
    QCOMPARE(groupTitles().value(0), cards.first() == QLatin1String("deck.pzd") ? QStringLiteral("Pinned")
                                                                                 : QStringLiteral("Today"));

    // The next load shows the same view.
    if (local)
        QVERIFY(showLocalPage());
    else
        QVERIFY(showOnlinePage());
    // No chip is clicked after the reload, so these cards can only come from the remembered
    // choice.
    QTRY_COMPARE(cardsIn(QStringLiteral("#docs")), cards);

    // One Tab stop for the chips; the arrows go from one to the next.
    js(QStringLiteral("document.querySelector(\"#docs-filters .chip[data-key='all']\").focus()"));
    QCOMPARE(js(QStringLiteral("document.querySelectorAll('#docs-filters .chip[tabindex=\"0\"]').length")).toInt(), 1);
    QTest::keyClick(tab().mainView(), Qt::Key_Right);
    QCOMPARE(focused(), QStringLiteral("button.chip"));
    QCOMPARE(js(QStringLiteral("document.activeElement.getAttribute('data-key')")).toString(), QStringLiteral("vrd"));
    // Space presses the focused chip. In the "vrd" rows that chip is already active, so this also
    // checks that pressing it again keeps the filter rather than dropping it.
    QTest::keyClick(tab().mainView(), Qt::Key_Space);
    QCOMPARE(cardsIn(QStringLiteral("#docs")), (QStringList {"letter.vrd", "old.vrd"}));
    m_server->start();
}

// Pinned first, then today's, yesterday's, this week's and earlier ones,
// each under its heading in the page's language.
void tst_StartPageRows::recentGroupsByDate()
{
    seedRecent();
    if (QTest::currentTestFailed())
        return;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate today = now.date();
    // Days that fall into each part of the list whatever today is.
    QVERIFY(setUsed(m_docs + QStringLiteral("/budget.xls"), QDateTime(today, QTime(0, 0)).addSecs(60)));
    // Noon keeps the entry well away from midnight on either side.
    QVERIFY(setUsed(m_docs + QStringLiteral("/letter.vrd"), QDateTime(today.addDays(-1), QTime(12, 0))));
    // 30 days back lies outside the current week on any weekday, so this entry and the one 400
    // days back both count as earlier.
    QVERIFY(setUsed(m_docs + QStringLiteral("/sheet.sq"), QDateTime(today.addDays(-30), QTime(12, 0))));
    QVERIFY(setUsed(m_docs + QStringLiteral("/old.vrd"), QDateTime(today.addDays(-400), QTime(12, 0))));
    QVERIFY(showOnlinePage());
    QTRY_COMPARE(cardsIn(QStringLiteral("#docs")).size(), 5);
    // None of the five documents falls into the rest of this week, and a group without documents
    // gets no heading, so four titles remain.
    QCOMPARE(groupTitles(), (QStringList {"Pinned", "Today", "Yesterday", "Earlier"}));
    // Groups count from 1: Pinned, Today, then Yesterday as the third and Earlier as the fourth.
    QCOMPARE(cardsIn(QStringLiteral("#docs .doc-group:nth-child(3)")), QStringList {"letter.vrd"});
    QCOMPARE(cardsIn(QStringLiteral("#docs .doc-group:nth-child(4)")), (QStringList {"sheet.sq", "old.vrd"}));
    // Each group is a labelled region of its own list.
    QVERIFY(js(QStringLiteral("Array.prototype.every.call(document.querySelectorAll('#docs .doc-group'), function (g) {"
                              " return document.getElementById(g.getAttribute('aria-labelledby'))"
                              " && g.querySelector('.docs[role=list]'); })"))
                .toBool());
    // Pinning a document moves it to the top, and the keyboard with it.
    const QString letter = m_docs + QStringLiteral("/letter.vrd");
    js(QStringLiteral("document.querySelector(\"#docs .doc-card[data-path='%1'] button.pin\").focus()").arg(letter));
    QTest::keyClick(tab().mainView(), Qt::Key_Space);
    QTRY_COMPARE(cardsIn(QStringLiteral("#docs .doc-group:first-child")), (QStringList {"deck.pzd", "letter.vrd"}));
    // The card has moved to another group, yet the focus must still be on the pin button of the
    // same document.
    QCOMPARE(focused(), QStringLiteral("button.icon-btn.pin@") + letter);
    // letter.vrd was the only document of yesterday, so that heading disappears with it.
    QCOMPARE(groupTitles(), (QStringList {"Pinned", "Today", "Earlier"}));
}

void tst_StartPageRows::myTemplates_data()
{
    QTest::addColumn<bool>("local");
    QTest::newRow("online") << false;
    QTest::newRow("local") << true;
}

// The user's templates, newest first, with the folder they are kept in; New
// makes an untitled document from one.
void tst_StartPageRows::myTemplates()
{
    QFETCH(bool, local);
    // Clears what other tests left in the folder, since the lists below are compared in full.
    QDir(templatesFolder()).removeRecursively();
    const QDateTime now = QDateTime::currentDateTime();
    int age = 0;
    for (const char* name : {"Weekly.vrt", "Budget.sqt", "Work/Kickoff.pzt"}) {
        const QString path = templatesFolder() + QLatin1Char('/') + QLatin1String(name);
        QVERIFY(hptest::writeFile(path, QByteArray("<html><body><p>") + name + "</p></body></html>"));
        // The files are written within moments of each other, so their times are spread by hand:
        // one, two and three hours ago. This comes after the writing, which would set a fresh time
        // again.
        QVERIFY(setModified(path, now.addSecs(-3600 * ++age)));
    }
    QVERIFY(local ? showLocalPage() : showOnlinePage());
    // Kickoff.pzt lies in the subfolder Work, so this also checks that subfolders are searched.
    QTRY_COMPARE(cardsIn(QStringLiteral("#my-templates")), (QStringList {"Weekly.vrt", "Budget.sqt", "Kickoff.pzt"}));
    QCOMPARE(texts(QStringLiteral("#my-templates .doc-name")), (QStringList {"Weekly", "Budget", "Kickoff"}));
    QCOMPARE(text(QStringLiteral("#my-templates-panel .section-title")), QStringLiteral("My templates"));
    QCOMPARE(text(QStringLiteral("#my-templates-folder")), QStringLiteral("Kept in ") + templatesFolder());
    // The hint counts as shown while its inline style does not contain "none"; the same selector
    // without the outer negation tests for it elsewhere.
    QVERIFY(!exists(QStringLiteral("#my-templates-empty:not([style*='none'])")));
    // My templates come before the gallery.
    QVERIFY(js(QStringLiteral("!!(document.getElementById('my-templates-panel').compareDocumentPosition("
                              "document.getElementById('%1')) & Node.DOCUMENT_POSITION_FOLLOWING)")
                   .arg(local ? QStringLiteral("gallery-panel") : QStringLiteral("gallery")))
                .toBool());

    click(QStringLiteral("#my-templates .doc-card[data-path$='/Budget.sqt'] button.new-from"));
    QTRY_COMPARE(documents().size(), 1);
    // An empty file path means the document is untitled, so saving it cannot silently overwrite
    // the template it came from; templatePath() still tells the source.
    QCOMPARE(documents().first()->filePath(), QString());
    QCOMPARE(documents().first()->templatePath(), templatesFolder() + QStringLiteral("/Budget.sqt"));
    QCOMPARE(text(QStringLiteral("#my-templates-msg")), QString());
    m_server->start();
}

// Without templates the row says how to make one and where they go; a
// desktop without a Templates folder says so.
void tst_StartPageRows::myTemplatesEmpty()
{
    // The folder itself is gone, not just its files, so the page must treat a missing folder like
    // an empty one.
    QDir(templatesFolder()).removeRecursively();
    QVERIFY(showLocalPage());
    QTRY_VERIFY(exists(QStringLiteral("#my-templates-empty:not([style*='none'])")));
    QCOMPARE(text(QStringLiteral("#my-templates-empty")),
             QStringLiteral("No templates of your own yet. In a document, choose File › Save as Template…, or put a "
                            "file of the suite into %1.")
                 .arg(templatesFolder()));
    QCOMPARE(cardsIn(QStringLiteral("#my-templates")), QStringList());

    // Saved from a document, it is there when the page shows again.
    KxSubWindow* doc = m_window->newBlankDocument();
    // The answer is arranged before saveAsTemplate() is called, because that call waits in its
    // dialog. Any other dialog is closed, so the test fails at the comparison instead of hanging.
    hptest::answerNextModal([](QWidget* w) {
        if (auto* input = qobject_cast<QInputDialog*>(w)) {
            input->setTextValue(QStringLiteral("Minutes"));
            input->accept();
        } else {
            w->close();
        }
    });
    // Only "Minutes" was typed; the suffix .vrt is added for this kind of document, and the
    // removed folder has to be made again.
    QCOMPARE(m_window->saveAsTemplate(doc), templatesFolder() + QStringLiteral("/Minutes.vrt"));
    // Back on the homepage's tab, the row shows it.
    tab().activateWindow();
    QTRY_COMPARE(cardsIn(QStringLiteral("#my-templates")), QStringList {"Minutes.vrt"});
    // Waited for separately from the card. The picture must be embedded in the page as PNG data,
    // not linked.
    QTRY_VERIFY(js(QStringLiteral("document.querySelector('#my-templates .doc-thumb img').src.indexOf("
                                  "'data:image/png;base64,') === 0"))
                    .toBool());
    m_server->start();
}

// Remove asks in the page first; the answer comes by keyboard or mouse, and
// only Move to trash moves it.
void tst_StartPageRows::removeAsksFirst()
{
    QDir(templatesFolder()).removeRecursively();
    const QString weekly = templatesFolder() + QStringLiteral("/Weekly.vrt");
    // The content serves as a mark by which the file is recognised in the trash later.
    QVERIFY(hptest::writeFile(weekly, "weekly"));
    QVERIFY(showOnlinePage());
    // Single quotes only, as the same selector is also placed inside a double-quoted script string
    // below.
    const QString remove = QStringLiteral("#my-templates .doc-card[data-path='%1'] button.remove").arg(weekly);
    QTRY_VERIFY(exists(remove));
    js(QStringLiteral("document.querySelector(\"%1\").focus()").arg(remove));
    QTest::keyClick(tab().mainView(), Qt::Key_Return);
    QVERIFY(exists(QStringLiteral("#confirm[role='alertdialog'][aria-modal='true']")));
    QCOMPARE(text(QStringLiteral("#confirm .confirm-title")), QString::fromUtf8("Move “Weekly” to the trash?"));
    // The safe answer has the keyboard; Tab stays inside; Escape says no.
    QCOMPARE(focused(), QStringLiteral("button.btn.confirm-no"));
    // The dialog has two buttons to step through, so the first Tab reaches the other one and the
    // second wraps round to where it began.
    QTest::keyClick(tab().mainView(), Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("button.btn.btn-primary.confirm-yes"));
    QTest::keyClick(tab().mainView(), Qt::Key_Tab);
    QCOMPARE(focused(), QStringLiteral("button.btn.confirm-no"));
    QTest::keyClick(tab().mainView(), Qt::Key_Escape);
    QVERIFY(!exists(QStringLiteral("#confirm")));
    QVERIFY(QFileInfo::exists(weekly));
    // After a refusal the focus goes back to the button that asked, so a keyboard user keeps their
    // place.
    QCOMPARE(focused(), QStringLiteral("button.icon-btn.remove@") + weekly);

    mouseClick(remove);
    QVERIFY(exists(QStringLiteral("#confirm")));
    mouseClick(QStringLiteral("#confirm .confirm-yes"));
    QVERIFY(!exists(QStringLiteral("#confirm")));
    // Checked without waiting: the file must be gone once the click has been handled. Only the row
    // below may take time to refresh.
    QVERIFY(!QFileInfo::exists(weekly));
    // Comparing the content shows that the file was moved rather than deleted. The name in the
    // trash stays Weekly.vrt only if none is there yet; removeRecursively() in the other tests
    // deletes without using the trash.
    QCOMPARE(hptest::readFile(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash/files/Weekly.vrt")),
             QByteArray("weekly"));
    QTRY_COMPARE(cardsIn(QStringLiteral("#my-templates")), QStringList());
    QVERIFY(exists(QStringLiteral("#my-templates-empty:not([style*='none'])")));
}

// Without the network the local page's gallery is the suite's own
// templates, the page's application first; they open as new documents.
void tst_StartPageRows::offlineGallery()
{
    QVERIFY(showLocalPage());
    QCOMPARE(texts(QStringLiteral("#gallery-panel .gallery-group .group-title")),
             (QStringList {"Word Processor templates", "Spreadsheet templates", "Presentation templates"}));
    QCOMPARE(texts(QStringLiteral("#gallery-panel .gallery-group[data-app='vrd'] .tcard-title")),
             (QStringList {"Letter", "Report", "Curriculum vitae"}));
    // A lower bound, so further templates may be added to the other groups; the "vrd" group is
    // compared exactly above.
    QVERIFY(js(QStringLiteral("document.querySelectorAll('#gallery-panel .icard').length")).toInt() >= 9);
    // A broken picture also reports complete, but with a natural width of 0, so both conditions
    // are needed.
    QTRY_VERIFY(js(QStringLiteral("Array.prototype.every.call(document.querySelectorAll('#gallery-panel .icard img'),"
                                  " function (i) { return i.complete && i.naturalWidth > 0; })"))
                    .toBool());
    click(QStringLiteral("#gallery-panel .icard[data-included='timetable'] button.use"));
    QTRY_COMPARE(documents().size(), 1);
    KxSubWindow* doc = documents().first();
    QCOMPARE(doc->filePath(), QString());
    // Only the end of the path is compared, because the part before it depends on where the suite
    // is installed.
    QVERIFY2(doc->templatePath().endsWith(QLatin1String("/addins/homepage/templates/sq/timetable.sqt")),
             qPrintable(doc->templatePath()));
    QVERIFY2(doc->displayedText().contains(QLatin1String("Weekly timetable")), qPrintable(doc->displayedText()));
    m_server->start();
}

// Online, the suite's own templates that the store does not list come under
// "Included", for the application and category chosen.
void tst_StartPageRows::includedOnline()
{
    QVERIFY(showOnlinePage());
    // Application and category are both chosen explicitly, so the result does not depend on what
    // the page showed before.
    click(QStringLiteral(".tab[data-app='vrd']"));
    click(QStringLiteral(".chip[data-category='*']"));
    QVERIFY(exists(QStringLiteral("#included-panel:not([hidden])")));
    QCOMPARE(text(QStringLiteral("#included-title")), QStringLiteral("Included with the suite"));
    QCOMPARE(texts(QStringLiteral("#included-panel .tcard-title")), (QStringList {"Letter", "Report", "Curriculum vitae"}));
    click(QStringLiteral(".tab[data-app='prz']"));
    QCOMPARE(texts(QStringLiteral("#included-panel .tcard-title")),
             (QStringList {"Slide deck", "Lecture", "Project kickoff"}));
    // Both choices apply together: of the three presentation templates only Lecture is in this
    // category.
    click(QStringLiteral(".chip[data-category='education']"));
    QCOMPARE(texts(QStringLiteral("#included-panel .tcard-title")), QStringList {"Lecture"});
    click(QStringLiteral("#included-panel .icard[data-included='lecture'] button.use"));
    QTRY_COMPARE(documents().size(), 1);
    QVERIFY(documents().first()->templatePath().endsWith(QLatin1String("/prz/lecture.pzt")));
    // Returns to the application and category that the test began with.
    click(QStringLiteral(".chip[data-category='*']"));
    click(QStringLiteral(".tab[data-app='vrd']"));
}

// Open… shows the shell's own dialog; what the user picks opens.
void tst_StartPageRows::openTile()
{
    const QString letter = m_docs + QStringLiteral("/chosen.vrd");
    QVERIFY(hptest::writeFile(letter, "chosen"));
    for (bool local : {false, true}) {
        QVERIFY(local ? showLocalPage() : showOnlinePage());
        QCOMPARE(text(QStringLiteral("#new-tiles .open-tile .new-label")), QString::fromUtf8("Open…"));
        // Arranged anew in each round and before the click, since it answers one dialog only and
        // the click opens a modal one.
        hptest::answerNextModal([&letter](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) {
                w->close();
                return;
            }
            // fileNameEdit is the name field of Qt's own file dialog; a native dialog would have
            // no such child.
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(letter);
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        mouseClick(QStringLiteral("#new-tiles .open-tile"));
        QTRY_COMPARE(documents().size(), 1);
        QCOMPARE(documents().first()->filePath(), letter);
        // Without this the second round would find two documents where it expects one.
        closeDocuments();
    }
    // The second round used the local page and left the server stopped.
    m_server->start();
}

// The moc output is included after this because the Q_OBJECT class is defined in a source file,
// not in a header.
HP_TEST_MAIN(tst_StartPageRows)
#include "tst_startpagerows.moc"
