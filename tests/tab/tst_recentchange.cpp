/*
 * Changes the recent documents list on disk in several ways and checks how many
 * recentdocumentschange events a page in the homepage tab receives. init() puts a fresh list in
 * place and opens a window, openTab() loads a page and sets a spy on the tab's watcher, change()
 * alters the list and waits for the watcher's notice, and changesSeen() reads the page's own
 * counter. Because the notice is awaited first, a counter still at 0 means the page was not told,
 * not that the change went unseen.
 */
#include "hptest.h"

#include "plugin/khomepage.h"
#include "web/kwebview.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxrecentdocumentswatcher.h"

#include <QProcess>
#include <QUrl>
#include <QWebFrame>

#include <cstdio>
#include <memory>

namespace {

// Counts the events; reads nothing, so that only the suite's own reading follows a change.
const QByteArray kPage = "<html><head><title>recent</title><script>var changes = 0;"
                         "window.addEventListener('recentdocumentschange', function (e) {"
                         " if (e.type === 'recentdocumentschange') changes += 1; });"
                         "</script></head><body></body></html>";

// Declares the bookmark and mime prefixes that the entry in listNaming() uses; without them the
// list would not be well-formed for a namespace-aware parser.
const QByteArray kListStart = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\"\n"
                              "      xmlns:bookmark=\"http://www.freedesktop.org/standards/desktop-bookmarks\"\n"
                              "      xmlns:mime=\"http://www.freedesktop.org/standards/shared-mime-info\"\n>\n";

QString trustedPage()
{
    return hptest::appDir() + QStringLiteral("/addins/homepage/recent.html");
}

// Holds the same bytes as the trusted page, so only the place it is loaded from can make the
// outcome differ.
QString foreignPage()
{
    return hptest::rootDir() + QStringLiteral("/elsewhere/recent.html");
}

QString list()
{
    return KxRecentDocuments::defaultFilePath();
}

// A list of one entry; another name each time makes another file.
QByteArray listNaming(const QString& name)
{
    // Percent-encoded for the address, so a space becomes %20, but not escaped for XML: names
    // passed in should hold no ampersand.
    const QByteArray href = QUrl::fromLocalFile(hptest::rootDir() + QLatin1Char('/') + name).toEncoded();
    return kListStart + "  <bookmark href=\"" + href
           + "\" added=\"2024-03-01T09:00:00Z\" modified=\"2024-03-01T09:00:00Z\" visited=\"2024-03-01T09:00:00Z\">\n"
             "    <info>\n      <metadata owner=\"http://freedesktop.org\">\n"
             "        <mime:mime-type type=\"application/octet-stream\"/>\n        <bookmark:applications>\n"
             "          <bookmark:application name=\"editor\" exec=\"&apos;editor %u&apos;\""
             " modified=\"2024-03-01T09:00:00Z\" count=\"1\"/>\n"
             "        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n</xbel>\n";
}

// Writes a complete file beside the list and renames it over the old one. A reader finds either
// the old list or the new one, never half of it, and the path then leads to a different file.
bool replaceList(const QByteArray& content)
{
    const QString part = list() + QStringLiteral(".new");
    return hptest::writeFile(part, content)
           && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(list()).constData()) == 0;
}

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

// Gives -1 when the page has no such variable, since the script then yields an invalid value. So 0
// means the page's script ran and has heard nothing yet.
int changesSeen()
{
    QVariant n = tab().mainView()->page()->mainFrame()->evaluateJavaScript(QStringLiteral("changes"));
    return n.isValid() ? n.toInt() : -1;
}

} // namespace

class tst_RecentChange : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void changeReachesPage_data();
    void changeReachesPage();
    void burstIsOneChange();
    void toldWhenTabIsCurrentAgain();
    void foreignPageNotTold();

private:
    bool openTab(const QString& page);
    // Changes the list as the row says and waits until the suite has read it.
    bool change(const QString& how);

    // Owned by the test: made in init() and deleted in cleanup().
    KxMainWindow* m_window = nullptr;
    // The tab's own notices: when one comes, the tab has acted on it.
    std::unique_ptr<QSignalSpy> m_read;
    // Never set back, so the start- and doc- names differ across the whole run and no list repeats
    // an earlier one's content.
    int m_names = 0;
};

void tst_RecentChange::initTestCase()
{
    const QByteArray lang = QByteArray::number(KxApplication::instance()->uiLanguageId());
    // A section for the language in use with no entry in it, for example "[1033]" if that is the
    // id; the tests load their pages themselves in openTab().
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), "[" + lang + "]\n"));
    QVERIFY(hptest::writeFile(trustedPage(), kPage));
    QVERIFY(hptest::writeFile(foreignPage(), kPage));
}

void tst_RecentChange::init()
{
    // The list is in place and read before the window exists, so this write is not among the
    // changes a test counts.
    QVERIFY(replaceList(listNaming(QStringLiteral("start-%1.vrd").arg(++m_names))));
    // The list as it now is, read once, as the page's first call would.
    KxRecentDocuments().documents();
    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_RecentChange::cleanup()
{
    // The tab is closed while its window still exists; only then is the window deleted.
    tab().closeWindow();
    delete m_window;
    m_window = nullptr;
    // The spy may outlive the watcher it listens to: Qt drops the connection when the sender is
    // destroyed.
    m_read.reset();
}

// True only if the tab has a view and a watcher, the page loaded, and its counter stands at 0. May
// be called again within a test to change the page.
bool tst_RecentChange::openTab(const QString& page)
{
    KHomepage::instance()->showHomepage();
    auto* watcher = tab().findChild<KxRecentDocumentsWatcher*>();
    if (!tab().mainView() || !watcher)
        return false;
    // A new spy for each call, so its count starts from 0 together with the page's counter.
    m_read = std::make_unique<QSignalSpy>(watcher, &KxRecentDocumentsWatcher::changed);
    QSignalSpy done(tab().mainView(), &QWebView::loadFinished);
    tab().mainView()->load(QUrl::fromLocalFile(page));
    return hptest::waitForSignal(done) && done.first().first().toBool() && changesSeen() == 0;
}

// Needs openTab() first, which creates m_read. An unknown word leaves done false, and the function
// then returns without waiting for a notice.
bool tst_RecentChange::change(const QString& how)
{
    // Taken before the list is touched, so a notice that comes quickly still counts towards before
    // + 1.
    const int before = m_read->count();
    const QString name = QStringLiteral("doc-%1.vrd").arg(++m_names);
    bool done = false;
    if (how == QLatin1String("suite-records")) {
        const QString path = hptest::rootDir() + QLatin1Char('/') + name;
        QString error;
        done = hptest::writeFile(path, "content") && KxRecentDocuments().record(path, &error);
        if (!done)
            qWarning("%s", qPrintable(error));
    } else if (how == QLatin1String("another-program")) {
        // The rename is done by a separate mv process, so the suite can learn of it only from the
        // file system; -f keeps mv from asking.
        const QString part = list() + QStringLiteral(".other");
        done = hptest::writeFile(part, listNaming(name))
               && QProcess::execute(QStringLiteral("mv"), {QStringLiteral("-f"), part, list()}) == 0;
    } else if (how == QLatin1String("written-in-place")) {
        // Written straight to the list's own path, with no second file and no rename.
        done = hptest::writeFile(list(), listNaming(name));
    } else if (how == QLatin1String("replaced")) {
        done = replaceList(listNaming(name));
    } else if (how == QLatin1String("removed")) {
        done = QFile::remove(list());
    }
    return done && hptest::waitForSignal(*m_read, before + 1);
}

void tst_RecentChange::changeReachesPage_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("suite-records") << "suite-records";
    QTest::newRow("another-program-replaces") << "another-program";
    QTest::newRow("written-in-place") << "written-in-place";
    QTest::newRow("replaced-by-rename") << "replaced";
    QTest::newRow("removed") << "removed";
}

void tst_RecentChange::changeReachesPage()
{
    QFETCH(QString, how);
    QVERIFY(openTab(trustedPage()));
    QVERIFY2(change(how), "the suite did not read the changed list");
    QTRY_COMPARE(changesSeen(), 1);
    // The list as replaced is watched as well.
    if (how != QLatin1String("removed")) {
        // A rename puts another file at the path, and a watch tied to the earlier file would miss
        // this change, leaving the counter at 1.
        QVERIFY2(change(QStringLiteral("replaced")), "a second change went unseen");
        QTRY_COMPARE(changesSeen(), 2);
    }
}

// Writers that change the list many times in a row: the page hears of it once
// or twice, not once for every write.
void tst_RecentChange::burstIsOneChange()
{
    QVERIFY(openTab(trustedPage()));
    const int before = m_read->count();
    // No waiting between the 20 writes, so they come faster than the notices are expected to
    // follow.
    for (int i = 0; i < 20; ++i)
        QVERIFY(replaceList(listNaming(QStringLiteral("burst-%1.vrd").arg(i))));
    QVERIFY(hptest::waitForSignal(*m_read, before + 1));
    QTRY_VERIFY(changesSeen() >= 1);
    // Anything still on its way arrives meanwhile.
    QTest::qWait(600);
    QVERIFY2(changesSeen() <= 2, qPrintable(QString::number(changesSeen())));
    // The page gets exactly one event for each notice of the watcher: two notices, two events.
    // Both counts began at 0 for this page.
    QCOMPARE(changesSeen(), m_read->count() - before);
}

// Behind a document's tab the page waits; the tab's return tells it once,
// however many changes came meanwhile.
void tst_RecentChange::toldWhenTabIsCurrentAgain()
{
    QVERIFY(openTab(trustedPage()));
    const QString document = hptest::rootDir() + QStringLiteral("/behind.vrd");
    QVERIFY(hptest::writeFile(document, "a document"));
    // Taken before the document is opened, since opening it changes the list as well.
    const int before = m_read->count();
    QVERIFY(m_window->openDocument(document));
    QVERIFY(!tab().isWindowActive());
    // Opening the document recorded it: one change already.
    QVERIFY2(hptest::waitForSignal(*m_read, before + 1), "the suite did not read the list it changed");
    QVERIFY2(change(QStringLiteral("replaced")), "the suite did not read the changed list");
    QVERIFY2(change(QStringLiteral("another-program")), "the suite did not read the changed list");
    // Three notices have come by now, one from opening the document and two from the changes, and
    // the page has heard of none.
    QCOMPARE(changesSeen(), 0);

    tab().activateWindow();
    QVERIFY(tab().isWindowActive());
    QTRY_COMPARE(changesSeen(), 1);
    // The line above passes as soon as the counter reaches 1; this wait would let a second or
    // third event show up.
    QTest::qWait(300);
    QCOMPARE(changesSeen(), 1);
}

// A document from elsewhere in the homepage's view learns nothing of the user's files.
void tst_RecentChange::foreignPageNotTold()
{
    QVERIFY(openTab(foreignPage()));
    // Success here proves that the watcher noticed the change, so the 0 below is the tab's doing.
    QVERIFY2(change(QStringLiteral("replaced")), "the suite did not read the changed list");
    QTest::qWait(300);
    QCOMPARE(changesSeen(), 0);

    // The counter-check: the same change with the trusted page in the tab does arrive, so the
    // silence before was due to the page's place.
    QVERIFY(openTab(trustedPage()));
    QVERIFY2(change(QStringLiteral("replaced")), "the suite did not read the changed list");
    QTRY_COMPARE(changesSeen(), 1);
}

HP_TEST_MAIN(tst_RecentChange)
#include "tst_recentchange.moc"
