/*
 * Calls the homepage's script API from a real web page and checks both what the page is told and
 * what happens to the files behind it. init() gives a row its own folder, a fresh list of recent
 * files and empty pin and template records. The test then evaluates script through run(), eval()
 * or recent(), and compares the answer with the list on disk, the pins and the documents the main
 * window reports as opened. List writes may wait in the background, so tests call writePending()
 * before they read the file. Some tests run themselves again in a child process on the same
 * profile.
 */
#include "hptest.h"
#include "klogcapture.h"
#include "ktestclock.h"
#include "ktestserver.h"
#include "kteststore.h"
#include "kwritefault.h"
#include "pngfixture.h"

#include "config/khomepageconfig.h"
#include "config/khomepagesettings.h"
#include "download/kdownloader.h"
#include "download/kdownloadrequest.h"
#include "download/ktemplatefolder.h"
#include "jsapi/khomepagejsapi.h"
#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"
#include "storage/krecentpins.h"
#include "storage/kwrittenfiles.h"
#include "web/kwebpage.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxrecentdocuments.h"
#include "tav/kxrecentdocumentswatcher.h"
#include "tav/kxsavefile.h"
#include "tav/kxthumbnail.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QUrl>
#include <QWebFrame>
#include <QWebView>

#include <cstdio>
#include <memory>

#include <sys/stat.h>

namespace {

// Relative, because it is used in two ways: initTestCase() hands it to writeFile() as it stands,
// and filePage() puts appDir() before it.
const QString kPlugin = QStringLiteral("addins/homepage");

// A child run that stands for the next start of the suite keeps the parent's
// profile: its store, its recent list and its thumbnails.
void useParentProfile()
{
    // Unset in an ordinary run, which then keeps the environment it has. Only the tests that call
    // runInChild() with this variable make a run that gets past the return.
    const QString root = qEnvironmentVariable("TST_RECENT_PROFILE");
    if (root.isEmpty())
        return;
    // Qt's standard paths follow these variables on Linux, so they have to be in place before
    // anything asks for a data or cache folder. encodeName() gives the bytes the file system uses
    // for the path.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/cache")));
}
// The comma expression registers the hook while statics are initialised, before main() runs. The
// bool exists only because a call at namespace scope needs something to initialise.
const bool g_hooked = (hptest::setPreAppHook(&useParentProfile), true);

// The list as other programs of the desktop leave it. @DIR@ is the URI of the
// documents' folder. Of these the page sees budget.xls, report.doc, deck.pzd
// (once, though recorded under two spellings) and gone.pot: not the text
// file, the entry private to another program, nor the remote one.
// Read from a file beside the test: moc misreads long raw strings.
QByteArray othersFixture()
{
    // Read once, at the first call. Callers get a copy, so the replace() in others() leaves this
    // text and its @DIR@ marks alone. Trimming matters at the front: an XML declaration must be
    // the very first thing in a document.
    static const QByteArray text = hptest::readFile(QFINDTESTDATA("others.xbel")).trimmed();
    return text;
}

// The title goes into the markup twice and unescaped, so it has to be plain text such as "online".
QByteArray page(const QByteArray& title)
{
    return "<html><head><title>" + title + "</title></head><body>" + title + "</body></html>";
}

// A set has no order to rely on, hence the sorting before a comparison. Pins that cannot be read
// come out as a marker and not as an empty list, so a test that expects no pins fails on them.
QStringList sortedPins()
{
    const std::optional<QSet<QString>> pins = KRecentPins::instance()->pinned();
    if (!pins)
        return {QStringLiteral("<unreadable>")};
    QStringList list(pins->begin(), pins->end());
    list.sort();
    return list;
}

// Gives only the text of the call; nothing happens until run() evaluates it. scriptLiteral() does
// the quoting, so the path is passed without quotes.
QString removeCall(const QString& path)
{
    return QStringLiteral("homepageapi.RemoveRecentDocument(%1)").arg(hptest::scriptLiteral(path));
}

// An element that is not an object yields an empty name. The marker arrays recent() returns on
// failure therefore become one empty string, which matches none of the expected lists.
QStringList namesOf(const QJsonArray& docs)
{
    QStringList names;
    for (const QJsonValue& v : docs)
        names << v.toObject().value(QStringLiteral("name")).toString();
    return names;
}

// The text must end in Z, or Qt reads it as local time and the result shifts with the machine's
// zone. "2024-02-01T08:00:00Z" gives 1706774400000. Divide by 1000 where bookmark() wants seconds.
qint64 utcMs(const char* iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toMSecsSinceEpoch();
}

// One entry of another program's, used at the given time (seconds since the epoch).
QByteArray bookmark(const QByteArray& href, qint64 secs)
{
    // One text serves as added, modified, visited and the application's own time, so entries sort
    // by secs whichever of them a reader goes by. 1600000000 becomes 2020-09-13T12:26:40Z.
    const QByteArray when = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC).toString(Qt::ISODate).toLatin1();
    // A fragment and no document: the mime and bookmark prefixes must be declared by the list it
    // is inserted into. href goes in as given, so it must already be an encoded URI.
    return "  <bookmark href=\"" + href + "\" added=\"" + when + "\" modified=\"" + when + "\" visited=\"" + when
           + "\">\n    <info>\n      <metadata owner=\"http://freedesktop.org\">\n"
             "        <mime:mime-type type=\"application/octet-stream\"/>\n        <bookmark:applications>\n"
             "          <bookmark:application name=\"editor\" exec=\"&apos;editor %u&apos;\" modified=\""
           + when + "\" count=\"1\"/>\n        </bookmark:applications>\n      </metadata>\n    </info>\n  </bookmark>\n";
}

// The list with more entries before its end.
QByteArray withBookmarks(QByteArray xbel, const QByteArray& more)
{
    // Works on its own copy, so the caller's list is unchanged. The text must contain the closing
    // tag, before which the entries go.
    return xbel.insert(xbel.lastIndexOf("</xbel>"), more);
}

// Written beside and renamed into place, as the desktop's programs write it.
bool replaceFile(const QString& path, const QByteArray& content)
{
    // Beside the target, since rename() cannot move a file to another file system.
    const QString part = path + QStringLiteral(".part");
    // rename() swaps the file in one step, so a reader gets the whole old list or the whole new
    // one. It also replaces an existing target, which QFile::rename() refuses to do. If writing
    // the part fails, the target is not touched.
    return hptest::writeFile(part, content)
           && ::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0;
}

// The keys that make a thumbnail one of path's file as it is now.
QList<QPair<QByteArray, QByteArray>> thumbnailKeys(const QString& path)
{
    // The time is read from the file here, so the document must already be written. Writing it
    // again later would leave the thumbnail with the key of an older state.
    return {{"Thumb::URI", hptest::fileUri(path).toLatin1()},
            {"Thumb::MTime", QByteArray::number(QFileInfo(path).lastModified().toSecsSinceEpoch())}};
}

} // namespace

// Qt Test runs the private slots as tests, with init() and cleanup() around each data row, which
// is why the helpers stand under plain private. The view, the API object, the window and the clock
// live for the whole run. The folders, the list, the pins and the template records belong to one
// row.
class tst_RecentDocuments : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void documents();
    // A slot ending in _data supplies the rows for the slot named without the ending and is not
    // run as a test of its own.
    void documentsCount_data();
    void documentsCount();
    void unreadableList();
    void open_data();
    void open();
    void remove_data();
    void remove();
    void removeFromReadOnlyList_data();
    void removeFromReadOnlyList();
    void removeInABurst_data();
    void removeInABurst();
    void removeFromLargeList();
    void removeWriteFailsLater();
    void removeWrittenAtQuit();
    void pin_data();
    void pin();
    void pinnedFirst();
    void thumbnailShown_data();
    void thumbnailShown();
    void largeThumbnailNotCarried();
    void thumbnailBombs();
    void remoteFiles_data();
    void remoteFiles();
    void largeList();
    void caps_data();
    void caps();
    void thumbnailsPastTheBound();
    void downloadHistory_data();
    void downloadHistory();
    void acrossRestart();

private:
    // "<typeof>:<value>" of expr in the current page, or "throw:<message>".
    QString run(const QString& expr) const;
    QVariant eval(const QString& script) const;
    bool loadPage(const QUrl& url);
    QUrl filePage() const;
    // GetRecentDocuments(countExpr) as the page reads it; the page's own
    // JSON.parse must agree on its length.
    QJsonArray recent(const QString& countExpr = QStringLiteral("50"));
    // A file in the row's documents folder.
    QString doc(const QString& name) const { return m_dir + QLatin1Char('/') + name; }
    // The same path in every row, and the one the shell itself writes to. That is why init() first
    // flushes what is still waiting from the row before.
    QString list() const { return KxRecentDocuments::defaultFilePath(); }
    // The folder is filled in as an encoded URI, so the entries name this row's own files. m_dir
    // must be set first, which init() does.
    QByteArray others() const { return othersFixture().replace("@DIR@", QUrl::fromLocalFile(m_dir).toEncoded()); }
    // Expands {docs} and {outside} in a row's script value.
    QString expand(QString text) const;
    void closeDocuments();
    QStringList openedPaths() const;

    // Serves the online homepage. Its address is written into config.ini, so the server has to be
    // running before that file is made.
    KTestServer m_home;
    // Owns the web page, which is its QObject child.
    std::unique_ptr<QWebView> m_view;
    // Built on the raw pointer of m_view, so it has to go first.
    std::unique_ptr<KHomePageJSApi> m_api;
    // Deleted by hand in cleanupTestCase(). Null until initTestCase() gets that far, which
    // closeDocuments() allows for.
    KxMainWindow* m_window = nullptr;
    // Lets init() put quiet time between rows without really waiting, so that a row's calls do not
    // count as following on those of the last one.
    KTestClock m_clock;
    // Holds the documents the window reported as opened since it was last cleared. It is both the
    // evidence for openedPaths() and the number of tabs closeDocuments() has to close.
    std::unique_ptr<QSignalSpy> m_opened;
    // The row's documents folder, without a slash at the end.
    QString m_dir;
    // A sibling of m_dir, reached from inside it through the link named "link". Nothing in it is
    // in the list of recent files.
    QString m_outside;
};

void tst_RecentDocuments::initTestCase()
{
    // The reply is set before the server starts, so no request can come before there is something
    // to answer.
    m_home.setReply("/home.html", KTestServer::Reply::content(page("online"), "text/html"));
    QVERIFY(m_home.start());
    const QByteArray lang = QByteArray::number(KxApplication::instance()->uiLanguageId());
    // The section carries the id of the language the application runs in. The comparison below
    // shows that the configuration took its home address from this file.
    QVERIFY(hptest::writeFile(kPlugin + QStringLiteral("/config.ini"),
                              "[" + lang + "]\nvrd=" + m_home.base() + "/home.html\n"));
    QVERIFY(hptest::writeFile(kPlugin + QStringLiteral("/page.html"), page("page")));
    QCOMPARE(KHomepageConfig::instance()->homeUrl(), QString::fromLatin1(m_home.base() + "/home.html"));
    // As the plugin opens its store on the way to the first homepage.
    QVERIFY2(openLocalStore(), "the plugin's store did not open");

    m_window = KxApplication::instance()->createMainWindow();
    QVERIFY2(m_window, "the shell made no main window");
    m_opened = std::make_unique<QSignalSpy>(m_window, &KxMainWindow::documentOpened);

    m_view = std::make_unique<QWebView>();
    // With the view as its parent the page is destroyed along with it, so no second owner may be
    // given to it.
    auto* webPage = new KWebPage(m_view.get());
    webPage->setHomeUrl(KHomepageConfig::instance()->homeUrl());
    webPage->setLocalHomeUrl(KHomepageConfig::instance()->localHomeUrl());
    m_view->setPage(webPage);
    // Made before init() loads the first page, whose scripts reach it as homepageapi.
    m_api = std::make_unique<KHomePageJSApi>(m_view.get(), nullptr);
    m_clock.drive(m_view.get());
}

void tst_RecentDocuments::cleanupTestCase()
{
    // Qt Test comes here even when initTestCase() stopped halfway, so each step copes with null.
    // The order is the reverse of the making: tabs close while window and spy exist, the API goes
    // before the view it points to, and the spy before the window it listens to.
    closeDocuments();
    m_api.reset();
    m_view.reset();
    m_opened.reset();
    delete m_window;
}

// Every row has documents of its own, a list of the desktop's that names
// them, and neither pins nor download records from another row.
void tst_RecentDocuments::init()
{
    // What the shell still records of the last row goes into the last row's list.
    QVERIFY(KxRecentDocuments::writePending(10000));
    // Each row's calls stand for what the user asked for, after a while.
    m_clock.passQuietTime();
    // A child run of the next start finds the row as the parent left it.
    const QString root = qEnvironmentVariable("TST_RECENT_PROFILE", hptest::rootDir());
    // One folder per function and row, such as "open-listed"; a function without rows has no tag
    // and ends in a hyphen, as in "documents-". A child builds the same path from the parent's
    // root and so finds the parent's files.
    const QString row = root + QStringLiteral("/rows/") + QString::fromLatin1(QTest::currentTestFunction())
                        + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
    // The two folders are siblings, which gives the dot-dot rows of open_data() a real way out:
    // {docs}/letter.vrd/../../outside/letter.vrd ends in the second one.
    m_dir = row + QStringLiteral("/docs");
    m_outside = row + QStringLiteral("/outside");
    // A fresh page for the row also drops script variables of the last one, such as the
    // window.shown that thumbnailShown() polls.
    QVERIFY2(loadPage(filePage()), "page.html of the plugin folder did not load");
    m_opened->clear();
    // What follows would overwrite the list and clear the pins and template records, which are
    // just what a child run has to find.
    if (hptest::isChild())
        return;

    // mkpath() makes the parents as well, so creating "sub" also creates m_dir.
    for (const QString& folder : {m_dir + QStringLiteral("/sub"), m_outside})
        QVERIFY(QDir().mkpath(folder));
    // gone.pot is left out: it is the listed document whose file is missing. unlisted.vrd is the
    // opposite case, a file on disk that the list does not name.
    for (const char* name : {"report.doc", "budget.xls", "deck.pzd", "notes.txt", "secret.vrd", "unlisted.vrd"})
        QVERIFY(hptest::writeFile(doc(QString::fromLatin1(name)), QByteArray("content of ") + name));
    // The same file name as the listed letter with other content. A path followed through the link
    // would thus find a real file, and a refusal cannot be explained by a missing one.
    QVERIFY(hptest::writeFile(m_outside + QStringLiteral("/letter.vrd"), "the other letter"));
    // QFile::link() takes the target first and the name of the link second.
    QVERIFY(QFile::link(m_outside, doc(QStringLiteral("link"))));
    QVERIFY(QFile::link(doc(QStringLiteral("report.doc")), doc(QStringLiteral("alias.doc"))));

    // Has to come before record() below. Written afterwards, it would replace the list and lose
    // the letter's entry.
    QVERIFY(hptest::writeFile(list(), others()));
    // The newest: recorded by this application, with a thumbnail.
    QVERIFY(hptest::writeFile(doc(QStringLiteral("letter.vrd")), "Dear reader"));
    QString error;
    QVERIFY2(KxRecentDocuments().record(doc(QStringLiteral("letter.vrd")), &error), qPrintable(error));
    // The width comes back in thumbnailShown(), which waits for "width 64". Change both together.
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QVERIFY2(!KxThumbnail::write(doc(QStringLiteral("letter.vrd")), picture, &error).isEmpty(), qPrintable(error));
    // sortedPins() returns a list of its own, so unpinning does not disturb the loop.
    for (const QString& path : sortedPins())
        QVERIFY(KRecentPins::instance()->unpin(path));
    // The limit must stay above what a single row records; caps() makes 300 templates. Shortcut
    // records are not cleared, and downloadHistory() checks that the history leaves them out.
    for (const KWrittenFiles::Entry& e : KWrittenFiles::instance()->list(KWrittenFiles::Kind::Template, 1000))
        QVERIFY(KWrittenFiles::instance()->forget(e.path));
}

void tst_RecentDocuments::cleanup()
{
    closeDocuments();
}

// Runs after each row, and once more from cleanupTestCase(). The spy is cleared last because its
// count is the number of tabs to close; clearing it first would leave the documents open for the
// next row.
void tst_RecentDocuments::closeDocuments()
{
    // A document opens in a tab of its own each time it is reported.
    for (int i = 0; m_window && m_opened && i < m_opened->count(); ++i)
        m_window->closeCurrentTab();
    if (m_opened)
        m_opened->clear();
}

// The signal's first argument is the path. The order is that of opening, and a document opened
// twice appears twice.
QStringList tst_RecentDocuments::openedPaths() const
{
    QStringList paths;
    for (const QList<QVariant>& signal : *m_opened)
        paths << signal.value(0).toString();
    return paths;
}

QUrl tst_RecentDocuments::filePage() const
{
    return QUrl::fromLocalFile(hptest::appDir() + QLatin1Char('/') + kPlugin + QStringLiteral("/page.html"));
}

// The spy is set up before load(), so even a load that ends at once is seen. A timeout gives
// false, and then the && keeps done.at(0) from being read on an empty spy.
bool tst_RecentDocuments::loadPage(const QUrl& url)
{
    QSignalSpy done(m_view.get(), &QWebView::loadFinished);
    m_view->load(url);
    return hptest::waitForSignal(done) && done.at(0).value(0).toBool();
}

// Runs in the main frame of whatever page is loaded and catches no script error. Use run() where
// the type of the result or an exception matters.
QVariant tst_RecentDocuments::eval(const QString& script) const
{
    return m_view->page()->mainFrame()->evaluateJavaScript(script);
}

// typeof keeps results apart that look alike as text: true gives "boolean:true" and 'true' gives
// "string:true". expr is set inside parentheses, so it must be one expression and not a statement.
QString tst_RecentDocuments::run(const QString& expr) const
{
    return eval(QStringLiteral("(function(){ try { var r = (%1); return typeof r + ':' + r; }"
                               " catch (e) { return 'throw:' + e; } })()")
                    .arg(expr))
        .toString();
}

// Calls the API twice, once for Qt to parse and once for the page, so the list must not change its
// length between the two. Failures come back as a marker array with a warning, because QVERIFY
// cannot be used in a function that returns a value.
QJsonArray tst_RecentDocuments::recent(const QString& countExpr)
{
    const QString text = eval(QStringLiteral("homepageapi.GetRecentDocuments(%1)").arg(countExpr)).toString();
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !json.isArray()) {
        qWarning("not a JSON array: %s (%s)", qPrintable(text), qPrintable(error.errorString()));
        return QJsonArray {QStringLiteral("<not a JSON array>")};
    }
    // Qt's parser accepting the text does not prove that the script engine does, and the page
    // depends on the latter.
    const QString parsed =
        run(QStringLiteral("JSON.parse(homepageapi.GetRecentDocuments(%1)).length").arg(countExpr));
    if (parsed != QStringLiteral("number:%1").arg(json.array().size())) {
        qWarning("the page read %s", qPrintable(parsed));
        return QJsonArray {QStringLiteral("<the page read otherwise>")};
    }
    return json.array();
}

// Puts the paths in without any script quoting; the rows bring their own quotes. Text without a
// placeholder, such as "5" or an empty string, comes back unchanged.
QString tst_RecentDocuments::expand(QString text) const
{
    return text.replace(QLatin1String("{docs}"), m_dir).replace(QLatin1String("{outside}"), m_outside);
}

void tst_RecentDocuments::documents()
{
    const QJsonArray docs = recent();
    // Newest first: the letter from init(), then March, February and January 2024, then May 2023.
    // budget.xls is listed as "Budget 2024", so a name need not be the file's name.
    QCOMPARE(namesOf(docs), (QStringList {"letter.vrd", "Budget 2024", "report.doc", "deck.pzd", "gone.pot"}));
    struct Expected
    {
        QString path;
        const char* app;
        qint64 modified; // 0: about now
        bool exists;
        bool thumbnail;
    };
    const QList<Expected> expected {
        {doc(QStringLiteral("letter.vrd")), "vrd", 0, true, true},
        {doc(QStringLiteral("budget.xls")), "sq", utcMs("2024-03-05T12:30:00Z"), true, false},
        // Recorded by another program; the suite application opens it.
        {doc(QStringLiteral("report.doc")), "vrd", utcMs("2024-02-01T08:00:00Z"), true, false},
        {doc(QStringLiteral("deck.pzd")), "prz", utcMs("2024-01-15T07:00:00Z"), true, false},
        {doc(QStringLiteral("gone.pot")), "prz", utcMs("2023-05-01T10:00:00Z"), false, false},
    };
    for (int i = 0; i < expected.size(); ++i) {
        const QJsonObject d = docs.at(i).toObject();
        const Expected& e = expected.at(i);
        const QString what = d.value(QStringLiteral("name")).toString();
        // QJsonObject gives its keys sorted, so the expected ones stand in alphabetical order. A
        // key added to the answer has to be added here, in its place.
        QCOMPARE(QStringList(d.keys()), (QStringList {"app", "exists", "modified", "name", "path", "pinned", "thumbnail",
                                                      "thumbnailData"}));
        QCOMPARE(d.value(QStringLiteral("path")).toString(), e.path);
        QCOMPARE(d.value(QStringLiteral("app")).toString(), QString::fromLatin1(e.app));
        QVERIFY2(d.value(QStringLiteral("modified")).isDouble(), qPrintable(what));
        // JSON numbers are doubles. Milliseconds since 1970 are around 1.7e12, far below 2^53, so
        // the conversion loses nothing.
        const qint64 modified = qint64(d.value(QStringLiteral("modified")).toDouble());
        if (e.modified)
            QCOMPARE(modified, e.modified);
        else
            QVERIFY2(qAbs(modified - QDateTime::currentMSecsSinceEpoch()) < 60000, qPrintable(QString::number(modified)));
        QCOMPARE(d.value(QStringLiteral("exists")), QJsonValue(e.exists));
        QCOMPARE(d.value(QStringLiteral("pinned")), QJsonValue(false));
        const QString thumbnail = d.value(QStringLiteral("thumbnail")).toString();
        const QString data = d.value(QStringLiteral("thumbnailData")).toString();
        if (e.thumbnail) {
            QCOMPARE(QUrl(thumbnail), QUrl::fromLocalFile(KxThumbnail::largeThumbnailPath(e.path)));
            // The base64 alphabet has no comma, so the first one parts the header from the data,
            // and section(',', 1) is the whole of the data.
            QCOMPARE(data.section(QLatin1Char(','), 0, 0), QStringLiteral("data:image/png;base64"));
            const QByteArray png = QByteArray::fromBase64(data.section(QLatin1Char(','), 1).toLatin1());
            // Byte for byte the thumbnail file: it is passed on as it is, not decoded and encoded
            // again.
            QCOMPARE(png, hptest::readFile(KxThumbnail::largeThumbnailPath(e.path)));
        } else {
            // An entry without a picture still has both keys, with empty text; the list of keys
            // checked above is the same for all five.
            QCOMPARE(thumbnail, QString());
            QCOMPARE(data, QString());
        }
    }
    // Reading changes nothing of the desktop's list.
    const QMap<QString, QByteArray> after = hptest::xbelEntries(hptest::readFile(list()));
    // The one more is the letter that init() recorded on top of the other programs' entries.
    QCOMPARE(after.size(), hptest::xbelEntries(others()).size() + 1);
    const QMap<QString, QByteArray> kept = hptest::xbelEntries(others());
    for (auto it = kept.begin(); it != kept.end(); ++it)
        QCOMPARE(after.value(it.key()), it.value());
}

void tst_RecentDocuments::documentsCount_data()
{
    // Put into the call as written, quotes included: "2" is a number to the page and "'2'" is
    // text.
    QTest::addColumn<QString>("count"); // script value
    QTest::addColumn<int>("size");
    QTest::newRow("two") << "2" << 2;
    QTest::newRow("text-two") << "'2'" << 2;
    QTest::newRow("more-than-listed") << "100" << 5;
    // 1.6 gives two documents, where cutting off the fraction would give one.
    QTest::newRow("fraction-rounded") << "1.6" << 2;
    QTest::newRow("true-is-one") << "true" << 1;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-3" << 0;
    QTest::newRow("not-a-number") << "'two'" << 0;
    QTest::newRow("null") << "null" << 0;
    QTest::newRow("undefined") << "undefined" << 0;
    QTest::newRow("object") << "{}" << 0;
}

void tst_RecentDocuments::documentsCount()
{
    QFETCH(QString, count);
    QFETCH(int, size);
    const QString text = eval(QStringLiteral("homepageapi.GetRecentDocuments(%1)").arg(count)).toString();
    // The exact text matters here. An empty string or null would also hold no documents, but
    // JSON.parse() in the page would fail on the first and give no array for the second.
    if (size == 0)
        QCOMPARE(text, QStringLiteral("[]"));
    const QStringList all {"letter.vrd", "Budget 2024", "report.doc", "deck.pzd", "gone.pot"};
    // mid() stops at the end of the list, so a size of 5 gives all the names however many were
    // asked for.
    QCOMPARE(namesOf(recent(count)), all.mid(0, size));
}

// A list the desktop's format does not describe is left as it is.
void tst_RecentDocuments::unreadableList()
{
    // Cut in the middle, the text has lost its closing tag and cannot be well-formed XML.
    const QByteArray broken = others().left(others().size() / 2);
    QVERIFY(hptest::writeFile(list(), broken));
    // ignoreMessage() covers one message and fails the test if that message does not come. Reading
    // and removing each warn once, so each call below has its own.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The list of recent files .* not in a form")));
    QCOMPARE(run(QStringLiteral("homepageapi.GetRecentDocuments(5)")), QStringLiteral("string:[]"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^The list of recent files .* not in a form")));
    QCOMPARE(run(QStringLiteral("homepageapi.RemoveRecentDocument(%1)").arg(hptest::scriptLiteral(doc(QStringLiteral("report.doc"))))),
             QStringLiteral("boolean:false"));
    // The refused removal must not put a new, valid list in place of the broken one, since that
    // would drop the entries another program might still recover.
    QCOMPARE(hptest::readFile(list()), broken);
    QCOMPARE(openedPaths(), QStringList());
}

void tst_RecentDocuments::open_data()
{
    QTest::addColumn<QString>("path");   // script value; see expand()
    QTest::addColumn<QString>("answer"); // the first line of what run() gives
    QTest::addColumn<QString>("opens");  // the file the shell opens; empty: none

    const QString letter = QStringLiteral("{docs}/letter.vrd");
    QTest::newRow("listed") << "'{docs}/letter.vrd'" << "boolean:true" << letter;
    QTest::newRow("listed-by-another-program") << "'{docs}/report.doc'" << "boolean:true"
                                               << "{docs}/report.doc";
    QTest::newRow("listed-spreadsheet") << "'{docs}/budget.xls'" << "boolean:true" << "{docs}/budget.xls";
    // The path is the list's, resolved by name: never through a link.
    QTest::newRow("double-slash") << "'{docs}//letter.vrd'" << "boolean:true" << letter;
    QTest::newRow("dot-dot-back") << "'{docs}/sub/../letter.vrd'" << "boolean:true" << letter;
    // By name, "link/.." cancels out and leaves the listed letter. The file system would follow
    // the link first and arrive in the parent of the outside folder, where there is no letter.vrd.
    QTest::newRow("dot-dot-through-link") << "'{docs}/link/../letter.vrd'" << "boolean:true" << letter;
    // By name this becomes {outside}/letter.vrd. That file exists, so the refusal comes from the
    // list, which does not name it.
    QTest::newRow("dot-dot-out") << "'{docs}/letter.vrd/../../outside/letter.vrd'" << "boolean:false" << "";
    QTest::newRow("through-folder-link") << "'{docs}/link/letter.vrd'" << "boolean:false" << "";
    // Leads to the content of a listed file, but under a name that the list does not hold.
    QTest::newRow("link-to-listed") << "'{docs}/alias.doc'" << "boolean:false" << "";
    QTest::newRow("not-in-list") << "'{docs}/unlisted.vrd'" << "boolean:false" << "";
    QTest::newRow("private-to-another-program") << "'{docs}/secret.vrd'" << "boolean:false" << "";
    QTest::newRow("not-of-the-suite") << "'{docs}/notes.txt'" << "boolean:false" << "";
    QTest::newRow("other-case") << "'{docs}/Letter.vrd'" << "boolean:false" << "";
    QTest::newRow("relative") << "'letter.vrd'" << "boolean:false" << "";
    QTest::newRow("file-address") << "'file://{docs}/letter.vrd'" << "boolean:false" << "";
    QTest::newRow("empty") << "''" << "boolean:false" << "";
    // Listed, so the page shows it, but there is no file to open. remove_data() has the same
    // document, and there the call succeeds.
    QTest::newRow("missing-file") << "'{docs}/gone.pot'" << "boolean:false" << "";
    QTest::newRow("number") << "5" << "boolean:false" << "";
    QTest::newRow("null") << "null" << "boolean:false" << "";
    QTest::newRow("undefined") << "undefined" << "boolean:false" << "";
    // In script an array with one string turns into that string when it is converted to text. The
    // row makes sure that it is not taken for the path.
    QTest::newRow("array") << "['{docs}/letter.vrd']" << "boolean:false" << "";
    QTest::newRow("object") << "{path: '{docs}/letter.vrd'}" << "boolean:false" << "";
    // With no argument the call throws before it reaches the API's own checks. The full message
    // goes on with a line for each candidate, so open() compares the first line only.
    QTest::newRow("no-argument") << "" << "throw:Error: too few arguments in call to OpenRecentDocument(); candidates are"
                                 << "";
}

void tst_RecentDocuments::open()
{
    QFETCH(QString, path);
    QFETCH(QString, answer);
    QFETCH(QString, opens);
    const QByteArray before = hptest::readFile(list());

    // Both arguments go in separately from the path's own text: expand() is done first, and
    // section() then keeps what stands before the first line break.
    QCOMPARE(run(QStringLiteral("homepageapi.OpenRecentDocument(%1)").arg(expand(path))).section(QLatin1Char('\n'), 0, 0),
             answer);
    // A refused path must open nothing, not even another document, so the whole list of opened
    // files is compared.
    QCOMPARE(openedPaths(), opens.isEmpty() ? QStringList() : QStringList {expand(opens)});
    if (opens.isEmpty()) {
        QCOMPARE(hptest::readFile(list()), before);
    } else {
        // The shell records what it opened: it is the newest once written.
        QVERIFY(KxRecentDocuments::writePending(10000));
        // No row of this test pins anything, so the first document is simply the newest one.
        QCOMPARE(recent(QStringLiteral("1")).at(0).toObject().value(QStringLiteral("path")).toString(), expand(opens));
    }
}

void tst_RecentDocuments::remove_data()
{
    QTest::addColumn<QString>("path"); // script value; see expand()
    QTest::addColumn<QString>("removed"); // the file whose entry goes; empty: nothing changes
    QTest::newRow("listed") << "'{docs}/report.doc'" << "{docs}/report.doc";
    // remove() pins the letter beforehand, so this row shows that the pin goes along with the
    // entry.
    QTest::newRow("listed-pinned") << "'{docs}/letter.vrd'" << "{docs}/letter.vrd";
    // An entry can be removed although its file no longer exists.
    QTest::newRow("missing-file") << "'{docs}/gone.pot'" << "{docs}/gone.pot";
    QTest::newRow("dot-dot-back") << "'{docs}/sub/../budget.xls'" << "{docs}/budget.xls";
    QTest::newRow("link-to-listed") << "'{docs}/alias.doc'" << "";
    QTest::newRow("not-in-list") << "'{docs}/unlisted.vrd'" << "";
    QTest::newRow("private-to-another-program") << "'{docs}/secret.vrd'" << "";
    QTest::newRow("not-of-the-suite") << "'{docs}/notes.txt'" << "";
    QTest::newRow("number") << "7" << "";
    QTest::newRow("null") << "null" << "";
}

// The entry goes; the file, the other programs' entries and the other pins stay.
void tst_RecentDocuments::remove()
{
    QFETCH(QString, path);
    QFETCH(QString, removed);
    const QString letter = doc(QStringLiteral("letter.vrd"));
    const QString deck = doc(QStringLiteral("deck.pzd"));
    // Two pins, so that one can go with its entry while the other shows that the rest are left
    // alone.
    QCOMPARE(run(QStringLiteral("homepageapi.PinRecentDocument(%1, true)").arg(hptest::scriptLiteral(letter))), QStringLiteral("boolean:true"));
    QCOMPARE(run(QStringLiteral("homepageapi.PinRecentDocument(%1, true)").arg(hptest::scriptLiteral(deck))), QStringLiteral("boolean:true"));
    // Taken after the pins are set; pinning does not write the list, as pin() checks.
    const QByteArray before = hptest::readFile(list());
    const QString target = expand(removed);
    const QByteArray content = hptest::readFile(target);

    QCOMPARE(run(QStringLiteral("homepageapi.RemoveRecentDocument(%1)").arg(expand(path))),
             removed.isEmpty() ? QStringLiteral("boolean:false") : QStringLiteral("boolean:true"));

    if (removed.isEmpty()) {
        // Flushes first: a removal wrongly queued in spite of the answer false would reach the
        // file only now.
        QVERIFY(KxRecentDocuments::writePending(10000));
        QCOMPARE(hptest::readFile(list()), before);
        QCOMPARE(sortedPins(), (QStringList {deck, letter}));
        return;
    }
    // Gone from the page's next reading, whether or not the list is written yet.
    QVERIFY2(!namesOf(recent()).contains(QFileInfo(target).fileName()), qPrintable(namesOf(recent()).join(',')));
    QVERIFY(KxRecentDocuments::writePending(10000));
    // Built from the state before, less one entry. remove() returning 1 proves that the entry was
    // there, and the comparison that nothing else was lost or altered.
    QMap<QString, QByteArray> expected = hptest::xbelEntries(before);
    QVERIFY2(expected.remove(hptest::fileUri(target)) == 1, qPrintable(target));
    QCOMPARE(hptest::xbelEntries(hptest::readFile(list())), expected);
    QVERIFY2(!namesOf(recent()).contains(QFileInfo(target).fileName()), qPrintable(namesOf(recent()).join(',')));
    QCOMPARE(hptest::readFile(target), content);
    // Removing an entry does not delete the document. gone.pot is the one that was missing from
    // the start.
    QCOMPARE(QFileInfo::exists(target), target != doc(QStringLiteral("gone.pot")));
    // Removing the pinned letter leaves {deck}; removing any other document leaves {deck, letter}.
    QStringList pins {deck};
    if (target != letter)
        pins << letter;
    pins.sort();
    QCOMPARE(sortedPins(), pins);
    QCOMPARE(openedPaths(), QStringList());
}

void tst_RecentDocuments::removeFromReadOnlyList_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::newRow("read-only-0444") << false;
    QTest::newRow("link-to-read-only") << true;
}

// The user made the list read-only: the call is refused at once, as root
// too, and the entry and its pin stay.
void tst_RecentDocuments::removeFromReadOnlyList()
{
    QFETCH(bool, throughLink);
    const QString report = doc(QStringLiteral("report.doc"));
    QVERIFY(KRecentPins::instance()->pin(report));
    // The file whose mode counts: the list itself or, in the second row, the file its link leads
    // to.
    QString real = list();
    if (throughLink) {
        real = m_outside + QStringLiteral("/synced.xbel");
        QVERIFY(QFile::rename(list(), real));
        QVERIFY(QFile::link(real, list()));
    }
    // The next row writes the list again.
    const auto restore = qScopeGuard([&] {
        ::chmod(QFile::encodeName(real).constData(), 0644);
        if (throughLink)
            QFile::remove(list());
    });
    // The kernel lets root write a file of mode 0444, so the refusal has to come from looking at
    // the mode and not from a failed write.
    QCOMPARE(::chmod(QFile::encodeName(real).constData(), 0444), 0);
    const QByteArray before = hptest::readFile(real);

    // The reason is escaped because it is plain text that may hold characters with a meaning in a
    // pattern.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^The list of recent files .* cannot be written: %1$")
                                                .arg(QRegularExpression::escape(
                                                    KxSaveFile::reasonText(KxSaveFile::ReadOnlyFile)))));
    QCOMPARE(run(removeCall(report)), QStringLiteral("boolean:false"));
    QVERIFY2(namesOf(recent()).contains(QStringLiteral("report.doc")), qPrintable(namesOf(recent()).join(',')));
    QVERIFY(KxRecentDocuments::writePending(10000));
    QCOMPARE(hptest::readFile(real), before);
    QCOMPARE(sortedPins(), QStringList {report});
    // In the link row the link must still be one: a write that renames a new file over it would
    // turn it into an ordinary file.
    QCOMPARE(QFileInfo(list()).isSymLink(), throughLink);
}

void tst_RecentDocuments::removeInABurst_data()
{
    QTest::addColumn<QStringList>("steps"); // "remove:" (the page's call) or "record:" (the shell's), and a name
    QTest::addColumn<QStringList>("names"); // what the page lists once the list is written
    const QStringList rest {"letter.vrd", "deck.pzd", "gone.pot"};
    // Recording makes a document the newest, so Budget 2024 moves to the top and report.doc is
    // gone.
    QTest::newRow("remove-and-record-another") << QStringList {"remove:report.doc", "record:budget.xls"}
                                               << QStringList {"Budget 2024"} + rest;
    // This row and the next hold the same two steps in opposite order and end differently. They
    // could not both pass if removals and records were kept apart and their order lost.
    QTest::newRow("record-then-remove") << QStringList {"record:report.doc", "remove:report.doc"}
                                        << QStringList {"letter.vrd", "Budget 2024", "deck.pzd", "gone.pot"};
    QTest::newRow("remove-then-record") << QStringList {"remove:report.doc", "record:report.doc"}
                                        << QStringList {"report.doc", "letter.vrd", "Budget 2024", "deck.pzd", "gone.pot"};
}

// Removals and records that come within one interval go into one write, in
// the order they came; the other programs' entries stay as they were.
void tst_RecentDocuments::removeInABurst()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, names);
    // A text file, which the page does not list, so this first record leaves the expected names
    // alone.
    const QString notes = doc(QStringLiteral("notes.txt"));
    // A write just now: what follows waits for the next one, together.
    KxRecentDocuments().recordInBackground(notes);
    QVERIFY(KxRecentDocuments::writePending(10000));
    // Taken after the first write, so that the new time of notes.txt counts as the starting state
    // and not as a change.
    const QMap<QString, QByteArray> before = hptest::xbelEntries(hptest::readFile(list()));

    // URIs of the entries the steps deal with. They may change or go, and are left out of the
    // comparison at the end.
    QStringList touched;
    for (const QString& step : qAsConst(steps)) {
        const QString path = doc(step.section(QLatin1Char(':'), 1));
        touched << hptest::fileUri(path);
        if (step.startsWith(QLatin1String("remove:")))
            QCOMPARE(run(removeCall(path)), QStringLiteral("boolean:true"));
        else
            KxRecentDocuments().recordInBackground(path); // as the shell does for what it opens
    }
    QVERIFY(KxRecentDocuments::writePending(10000));

    QCOMPARE(namesOf(recent()), names);
    const QMap<QString, QByteArray> after = hptest::xbelEntries(hptest::readFile(list()));
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (!touched.contains(it.key()))
            QCOMPARE(after.value(it.key()), it.value());
    }
}

// A large list is read again in the background after the write; the
// reading kept meanwhile still holds the entry, and does not show it.
void tst_RecentDocuments::removeFromLargeList()
{
    // Ten thousand text files, none of them shown by the page: the list gets large while the
    // page's answer stays short. The files themselves are not needed and are not made.
    QByteArray more;
    for (int i = 0; i < 10000; ++i)
        more += bookmark(hptest::fileUri(doc(QStringLiteral("old/notes-%1.txt").arg(i))).toLatin1(), 1600000000 + i);
    // Watches before the list is replaced, so the change cannot slip by unseen.
    KxRecentDocumentsWatcher watcher;
    QSignalSpy changed(&watcher, &KxRecentDocumentsWatcher::changed);
    QVERIFY(replaceFile(list(), withBookmarks(others(), more)));
    // Checks the fixture and not the API: with a small list the steps below would not reach the
    // background reading they are about.
    QVERIFY(QFileInfo(list()).size() > 512 * 1024);
    // The answer is not used. The call makes the API look at the new list, and the signal awaited
    // next tells when it has been read.
    recent();
    QVERIFY2(hptest::waitForSignal(changed, 1, 60000), "the large list was never read");
    const QStringList all = namesOf(recent());
    QVERIFY2(all.contains(QStringLiteral("report.doc")), qPrintable(all.join(',')));
    // Cleared so that the wait further down counts only a signal that comes after the removal.
    changed.clear();

    const QString report = doc(QStringLiteral("report.doc"));
    QCOMPARE(run(removeCall(report)), QStringLiteral("boolean:true"));
    QStringList expected = all;
    expected.removeAll(QStringLiteral("report.doc"));
    // The same question is asked at three moments: while the write waits, after it while the older
    // reading may still be held, and once the new reading is in. The entry must be missing each
    // time.
    QCOMPARE(namesOf(recent()), expected);
    QVERIFY(KxRecentDocuments::writePending(10000));
    QVERIFY(!hptest::xbelEntries(hptest::readFile(list())).contains(hptest::fileUri(report)));
    QCOMPARE(namesOf(recent()), expected);
    QVERIFY2(hptest::waitForSignal(changed, 1, 60000), "not told of the written list");
    QCOMPARE(namesOf(recent()), expected);
    QCOMPARE(run(QStringLiteral("homepageapi.OpenRecentDocument(%1)").arg(hptest::scriptLiteral(report))),
             QStringLiteral("boolean:false"));
}

// The list cannot be written when the worker comes to it. The page was
// answered true: the failure is logged, the entry is shown again, and the
// page is told to read the list again.
void tst_RecentDocuments::removeWriteFailsLater()
{
    const QString report = doc(QStringLiteral("report.doc"));
    // Makes writes in one folder fail on demand. Where the system cannot provide that, the test is
    // skipped and not failed.
    KWriteFault writes(QStringLiteral("file-size-limit"), m_outside + QStringLiteral("/place"));
    if (!writes.available())
        QSKIP(qPrintable(writes.why()));
    // The list's own file is in the folder where writes fail.
    const QString real = writes.folder() + QStringLiteral("/recently-used.xbel");
    QVERIFY(QFile::rename(list(), real));
    QVERIFY(QFile::link(real, list()));
    // Without this the next row would write its list through the link into this row's folder.
    const auto restore = qScopeGuard([this] { QFile::remove(list()); });
    KxRecentDocumentsWatcher watcher;
    QSignalSpy changed(&watcher, &KxRecentDocumentsWatcher::changed);
    QVERIFY(namesOf(recent()).contains(QStringLiteral("report.doc")));
    // The watcher's first look comes and goes.
    QTest::qWait(300);
    // Drops the signal of the watcher's first look. Otherwise the wait at the end could be
    // satisfied by it and say nothing about the failed write.
    changed.clear();
    const QByteArray before = hptest::readFile(real);
    KLogCapture log("tav.shell", QStringLiteral("recent files:"));

    // From here to end() the worker's write fails. Reading still works, so the page can be asked
    // in between.
    QVERIFY(writes.begin(1024));
    QCOMPARE(run(removeCall(report)), QStringLiteral("boolean:true"));
    QVERIFY(!namesOf(recent()).contains(QStringLiteral("report.doc")));
    // True means that nothing is waiting any more, not that the write succeeded: the list is
    // unchanged just below.
    QVERIFY(KxRecentDocuments::writePending(10000));
    writes.end();

    QCOMPARE(hptest::readFile(real), before);
    const QStringList told = log.lines();
    // One line for the whole failed write, which gives the reason and the number of entries that
    // were not removed.
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().contains(writes.reason()) && told.first().contains(QLatin1String("1 not removed")),
             qPrintable(told.first()));
    // The file has not changed, so this signal must come from the failed write itself.
    QVERIFY2(hptest::waitForSignal(changed), "the page was not told that the entry stays");
    QVERIFY2(namesOf(recent()).contains(QStringLiteral("report.doc")), qPrintable(namesOf(recent()).join(',')));
}

// A removal handed over just before the application ends is written at the end.
void tst_RecentDocuments::removeWrittenAtQuit()
{
    const QString report = doc(QStringLiteral("report.doc"));
    const QString notes = doc(QStringLiteral("notes.txt"));
    // The child enters this same function, and through init() has the parent's folder and list.
    if (hptest::isChild()) {
        // A write just now: the removal would wait for the next one.
        KxRecentDocuments().recordInBackground(notes);
        QVERIFY(KxRecentDocuments::writePending(10000));
        QCOMPARE(run(removeCall(report)), QStringLiteral("boolean:true"));
        // The entry must still be in the file here. Had the removal been written already, the
        // parent's check would prove nothing about the end of the application.
        QVERIFY2(hptest::xbelEntries(hptest::readFile(list())).contains(hptest::fileUri(report)),
                 "written before the end");
        return;
    }
    QMap<QString, QByteArray> expected = hptest::xbelEntries(hptest::readFile(list()));
    QProcessEnvironment env;
    env.insert(QStringLiteral("TST_RECENT_PROFILE"), hptest::rootDir());
    // Returns once the child has ended, so the list read next includes what the child wrote while
    // quitting.
    QVERIFY(hptest::runInChild(env));
    QMap<QString, QByteArray> after = hptest::xbelEntries(hptest::readFile(list()));
    // The child recorded notes.txt again, which changes its entry. It is therefore taken out of
    // both maps, and the rest has to match exactly.
    QVERIFY2(after.remove(hptest::fileUri(notes)) == 1, "the child's record is not in the list");
    QVERIFY(expected.remove(hptest::fileUri(report)) == 1);
    expected.remove(hptest::fileUri(notes));
    QCOMPARE(after, expected);
}

void tst_RecentDocuments::pin_data()
{
    QTest::addColumn<QString>("path");   // script value; see expand()
    QTest::addColumn<QString>("pinned"); // script value
    QTest::addColumn<bool>("pinnedBefore");
    // The answer tells whether the wanted state now holds, not whether anything changed: pinning
    // twice and unpinning what is not pinned both give true.
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("pinnedAfter"); // of report.doc

    const QString report = QStringLiteral("'{docs}/report.doc'");
    QTest::newRow("pin") << report << "true" << false << true << true;
    QTest::newRow("pin-again") << report << "true" << true << true << true;
    QTest::newRow("unpin") << report << "false" << true << true << false;
    QTest::newRow("unpin-not-pinned") << report << "false" << false << true << false;
    // The numbers 1 and 0 count as true and false. Text, null, undefined and objects are refused,
    // and the pin stays as it was.
    QTest::newRow("number-one") << report << "1" << false << true << true;
    QTest::newRow("number-zero") << report << "0" << true << true << false;
    QTest::newRow("dot-dot-back") << "'{docs}/sub/../report.doc'" << "true" << false << true << true;
    QTest::newRow("text-true") << report << "'true'" << false << false << false;
    // Script's own conversion makes any text that is not empty true, 'false' included. The row
    // expects a refusal instead of such a conversion.
    QTest::newRow("text-false") << report << "'false'" << true << false << true;
    QTest::newRow("null") << report << "null" << true << false << true;
    QTest::newRow("undefined") << report << "undefined" << false << false << false;
    QTest::newRow("object") << report << "{}" << false << false << false;
    QTest::newRow("link-to-listed") << "'{docs}/alias.doc'" << "true" << false << false << false;
    QTest::newRow("not-in-list") << "'{docs}/unlisted.vrd'" << "true" << false << false << false;
    QTest::newRow("path-number") << "3" << "true" << false << false << false;
    // Shows that a refused path does not touch the pin of another document.
    QTest::newRow("path-null") << "null" << "false" << true << false << true;
}

void tst_RecentDocuments::pin()
{
    QFETCH(QString, path);
    QFETCH(QString, pinned);
    QFETCH(bool, pinnedBefore);
    QFETCH(bool, answer);
    QFETCH(bool, pinnedAfter);
    const QString report = doc(QStringLiteral("report.doc"));
    if (pinnedBefore)
        QVERIFY(KRecentPins::instance()->pin(report));
    const QByteArray before = hptest::readFile(list());

    // arg() with two values fills both places in one pass, so a percent sign and digit in the path
    // cannot be taken for the second place.
    QCOMPARE(run(QStringLiteral("homepageapi.PinRecentDocument(%1, %2)").arg(expand(path), pinned)),
             answer ? QStringLiteral("boolean:true") : QStringLiteral("boolean:false"));
    QCOMPARE(sortedPins(), pinnedAfter ? QStringList {report} : QStringList());
    // The page sees what is kept; the desktop's list is not written.
    const QJsonArray docs = recent();
    // A pinned report.doc passes the newer letter; without the pin the letter stays first. The
    // first entry therefore shows both the order and the flag.
    QCOMPARE(docs.at(0).toObject().value(QStringLiteral("name")).toString(),
             pinnedAfter ? QStringLiteral("report.doc") : QStringLiteral("letter.vrd"));
    QCOMPARE(docs.at(0).toObject().value(QStringLiteral("pinned")), QJsonValue(pinnedAfter));
    QCOMPARE(hptest::readFile(list()), before);
}

// Pinned documents come first, newest first among themselves, and a count
// takes them before the rest.
void tst_RecentDocuments::pinnedFirst()
{
    // Pinned with the older one first. report.doc still leads afterwards, so the order comes from
    // the documents' times and not from the order of pinning.
    for (const char* name : {"gone.pot", "report.doc"})
        QCOMPARE(run(QStringLiteral("homepageapi.PinRecentDocument(%1, true)").arg(hptest::scriptLiteral(doc(QString::fromLatin1(name))))),
                 QStringLiteral("boolean:true"));
    QCOMPARE(namesOf(recent()), (QStringList {"report.doc", "gone.pot", "letter.vrd", "Budget 2024", "deck.pzd"}));
    QCOMPARE(namesOf(recent(QStringLiteral("3"))), (QStringList {"report.doc", "gone.pot", "letter.vrd"}));
    // A pin outlives its entry's leaving the list by another program's hand.
    QString error;
    // Goes to the desktop's list directly and not through the page's call. RemoveRecentDocument()
    // would take the pin away too; here it is kept and counts again once the document is recorded.
    QVERIFY2(KxRecentDocuments().remove(doc(QStringLiteral("report.doc")), &error), qPrintable(error));
    QCOMPARE(namesOf(recent()), (QStringList {"gone.pot", "letter.vrd", "Budget 2024", "deck.pzd"}));
    QVERIFY2(KxRecentDocuments().record(doc(QStringLiteral("report.doc")), &error), qPrintable(error));
    QCOMPARE(namesOf(recent(QStringLiteral("2"))), (QStringList {"report.doc", "gone.pot"}));
}

void tst_RecentDocuments::thumbnailShown_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("key");
    // WebKit does not let a page from a server load file: addresses, so the online page is tried
    // with the picture's data only.
    QTest::newRow("local-page-data") << "file" << "thumbnailData";
    QTest::newRow("local-page-file-address") << "file" << "thumbnail";
    QTest::newRow("online-page-data") << "http" << "thumbnailData";
}

// What the page puts into an image is drawn, on the local page and the online one.
void tst_RecentDocuments::thumbnailShown()
{
    QFETCH(QString, page);
    QFETCH(QString, key);
    const QUrl url = page == QLatin1String("http") ? m_home.url("/home.html") : filePage();
    QVERIFY2(loadPage(url), qPrintable(url.toString()));
    // Makes sure the API is there on the page just loaded; otherwise the script below would fail
    // without a word and leave only a timeout.
    QCOMPARE(run(QStringLiteral("typeof homepageapi.GetRecentDocuments")), QStringLiteral("string:function"));

    // The handlers are set before src, so a picture that loads at once is still noticed. Loading
    // goes on after the script returns, which is why the result is left in window.shown and
    // polled.
    eval(QStringLiteral("(function(){ var d = JSON.parse(homepageapi.GetRecentDocuments(1))[0];"
                        " var img = document.createElement('img'); window.shown = 'loading';"
                        " img.onload = function () { window.shown = 'width ' + img.naturalWidth; };"
                        " img.onerror = function () { window.shown = 'error'; };"
                        " img.src = d.%1; document.body.appendChild(img); })()")
             .arg(key));
    QTRY_COMPARE(eval(QStringLiteral("window.shown")).toString(), QStringLiteral("width 64"));
}

// A thumbnail file with much beside its picture (text chunks of another
// program's) would swell every answer: the page gets its address only.
void tst_RecentDocuments::largeThumbnailNotCarried()
{
    const QString report = doc(QStringLiteral("report.doc"));
    const QString thumbnail = KxThumbnail::largeThumbnailPath(report);
    const QString mtime = QString::number(QFileInfo(report).lastModified().toSecsSinceEpoch());
    // The two keys fit the document as it is now, so the thumbnail is a valid one and only its
    // size can keep the data out of the answer.
    QVERIFY(hptest::writeFile(thumbnail, pngfixture::blackPicture(QSize(64, 48),
                                                                  {{"Thumb::URI", hptest::fileUri(report).toLatin1()},
                                                                   {"Thumb::MTime", mtime.toLatin1()}},
                                                                  600 * 1024)));
    QVERIFY2(QFileInfo(thumbnail).size() > 512 * 1024, qPrintable(QString::number(QFileInfo(thumbnail).size())));

    // report.doc is third, after the letter and Budget 2024.
    const QJsonObject d = recent().at(2).toObject();
    QCOMPARE(d.value(QStringLiteral("path")).toString(), report);
    QCOMPARE(QUrl(d.value(QStringLiteral("thumbnail")).toString()), QUrl::fromLocalFile(thumbnail));
    QCOMPARE(d.value(QStringLiteral("thumbnailData")).toString(), QString());
}

// Pictures that decode to 30000 x 30000 pixels from under a megabyte: the
// call reads their headers only, and lists their entries without them.
void tst_RecentDocuments::thumbnailBombs()
{
    const QStringList bombed {doc(QStringLiteral("budget.xls")), doc(QStringLiteral("report.doc")),
                              doc(QStringLiteral("deck.pzd"))};
    for (const QString& path : bombed)
        QVERIFY(hptest::writeFile(KxThumbnail::largeThumbnailPath(path),
                                  pngfixture::blackPicture(QSize(30000, 30000), thumbnailKeys(path))));
    // Checks the fixture: the files have to be small, or their size alone would be a reason to
    // leave them out.
    QVERIFY(QFileInfo(KxThumbnail::largeThumbnailPath(bombed.first())).size() < 1024 * 1024);

    const bool measured = hptest::resetPeakMemory();
    // VmHWM is the highest resident memory of the process so far. If it could not be reset, an
    // earlier peak might hide the growth, so the measurement is then left out.
    const qint64 peakBefore = hptest::processStatusKiB("VmHWM:");
    const QJsonArray docs = recent();
    if (measured) {
        const qint64 grownKiB = hptest::processStatusKiB("VmHWM:") - peakBefore;
        // Decoding one of them at four bytes a pixel would take 30000 x 30000 x 4 = 3.6 GB, so the
        // limit leaves no room for even a small part of it.
        QVERIFY2(grownKiB < 64 * 1024, qPrintable(QStringLiteral("peak memory grew by %1 KiB").arg(grownKiB)));
    }
    QCOMPARE(namesOf(docs), (QStringList {"letter.vrd", "Budget 2024", "report.doc", "deck.pzd", "gone.pot"}));
    for (const QJsonValue& v : docs) {
        const QJsonObject d = v.toObject();
        const bool isBombed = bombed.contains(d.value(QStringLiteral("path")).toString());
        // No address for the three bombed documents, nor for gone.pot, which has no file. Only the
        // letter keeps its thumbnail.
        QCOMPARE(d.value(QStringLiteral("thumbnail")).toString().isEmpty(), isBombed || !d.value(QStringLiteral("exists")).toBool());
        if (isBombed) {
            QCOMPARE(d.value(QStringLiteral("thumbnailData")).toString(), QString());
            QCOMPARE(d.value(QStringLiteral("exists")), QJsonValue(true));
        }
    }
}

void tst_RecentDocuments::remoteFiles_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("listed");
    QTest::newRow("other-machine") << "otherhost" << false;
    QTest::newRow("other-machine-by-address") << "192.168.1.5" << false;
    QTest::newRow("localhost") << "localhost" << true;
    // Host names do not depend on case.
    QTest::newRow("localhost-in-capitals") << "LocalHost" << true;
}

// file://host/path names a file of that machine, even where this one has the same path.
void tst_RecentDocuments::remoteFiles()
{
    QFETCH(QString, host);
    QFETCH(bool, listed);
    // The file exists here under the very path the entry names, so ignoring the host would make
    // the entry look like a local document.
    const QString unlisted = doc(QStringLiteral("unlisted.vrd"));
    const QByteArray href = "file://" + host.toLatin1() + QUrl::fromLocalFile(unlisted).path(QUrl::FullyEncoded).toLatin1();
    QVERIFY(replaceFile(list(), withBookmarks(others(), bookmark(href, utcMs("2030-01-01T00:00:00Z") / 1000))));

    const QJsonArray docs = recent();
    QCOMPARE(namesOf(docs).contains(QStringLiteral("unlisted.vrd")), listed);
    const QString literal = hptest::scriptLiteral(unlisted);
    // Pinning and opening go by the list, so they must agree with what the page is shown.
    QCOMPARE(run(QStringLiteral("homepageapi.PinRecentDocument(%1, true)").arg(literal)),
             listed ? QStringLiteral("boolean:true") : QStringLiteral("boolean:false"));
    QCOMPARE(run(QStringLiteral("homepageapi.OpenRecentDocument(%1)").arg(literal)),
             listed ? QStringLiteral("boolean:true") : QStringLiteral("boolean:false"));
    QCOMPARE(openedPaths(), listed ? QStringList {unlisted} : QStringList());
}

// 100000 entries of which one in a hundred exists, replaced by another
// program: read once, away from the page's call, which answers with the
// list it had until the new one is in, and is then told.
void tst_RecentDocuments::largeList()
{
    const int entries = 100000;
    const qint64 base = utcMs("2025-01-01T00:00:00Z") / 1000;
    // Six digits with zeros in front, as in "document000500.vrd", so the number can be read back
    // from the name further down.
    const auto path = [this](int i) { return doc(QStringLiteral("many/document%1.vrd").arg(i, 6, 10, QLatin1Char('0'))); };
    // Besides each hundredth, three of the newest exist: 99999, 99997 and 99995. The eight
    // documents asked for later thus include both present and missing files.
    const auto exists = [entries](int i) { return i % 100 == 0 || i == entries - 1 || i == entries - 3 || i == entries - 5; };
    QByteArray xbel;
    xbel.reserve(60 * 1024 * 1024);
    for (int i = 0; i < entries; ++i) {
        if (exists(i))
            QVERIFY(hptest::writeFile(path(i), "content"));
        xbel += bookmark(hptest::fileUri(path(i)).toLatin1(), base + i);
    }
    // Keeps the head of the fixture, with its namespace declarations, drops its entries and closes
    // the list again, so that the new entries have a place to go.
    xbel = withBookmarks(others().left(others().indexOf("  <bookmark")) + "</xbel>\n", xbel);
    QVERIFY(xbel.size() > 512 * 1024);
    // An old one, pinned: it comes first, from deep in the list.
    QVERIFY(KRecentPins::instance()->pin(path(500)));

    // Eight are asked for and five listed. The document just pinned is not in this list yet and so
    // does not appear.
    const QStringList before = namesOf(recent(QStringLiteral("8")));
    QCOMPARE(before.size(), 5);
    KxRecentDocumentsWatcher watcher;
    QSignalSpy changed(&watcher, &KxRecentDocumentsWatcher::changed);
    QVERIFY(replaceFile(list(), xbel));
    // Asked right after the replacement: the call must not wait for the large list, so it still
    // gives the old names.
    QCOMPARE(namesOf(recent(QStringLiteral("8"))), before);

    QVERIFY2(hptest::waitForSignal(changed, 1, 120000), "not told of the new list");
    const QJsonArray docs = recent(QStringLiteral("8"));
    // The pinned 500 first, then the newest seven, 99999 down to 99993.
    QStringList expected {QFileInfo(path(500)).fileName()};
    for (int i = entries - 1; expected.size() < 8; --i)
        expected << QFileInfo(path(i)).fileName();
    QCOMPARE(namesOf(docs), expected);
    for (const QJsonValue& v : docs) {
        const QJsonObject d = v.toObject();
        // mid(8) cuts off the eight letters of "document"; toInt() then turns "000500" into 500.
        const int i = QFileInfo(d.value(QStringLiteral("path")).toString()).baseName().mid(8).toInt();
        QCOMPARE(d.value(QStringLiteral("exists")), QJsonValue(exists(i)));
        // The list holds seconds and the page gets milliseconds: entry 500 gives 1735690100000.
        QCOMPARE(qint64(d.value(QStringLiteral("modified")).toDouble()), (base + i) * 1000);
    }
    // One replacement, one signal: the calls made since then have not caused another reading to be
    // announced.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(run(QStringLiteral("homepageapi.OpenRecentDocument(%1)").arg(hptest::scriptLiteral(path(entries - 3)))),
             QStringLiteral("boolean:true"));
    QCOMPARE(openedPaths(), QStringList {path(entries - 3)});
}

void tst_RecentDocuments::caps_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("count"); // script value
    QTest::addColumn<int>("size");
    // Both methods have the same upper bound, so they share the rows. newRow() copies the tag,
    // which lets the temporary text go.
    for (const char* method : {"GetRecentDocuments", "GetDownloadHistory"}) {
        const QString m = QString::fromLatin1(method);
        QTest::newRow(qPrintable(m + "-asked-100000")) << m << "100000" << 100;
        // Beyond the range of a 32-bit int, and it must still come out as 100 and not as a wrapped
        // or negative count.
        QTest::newRow(qPrintable(m + "-asked-1e12")) << m << "1e12" << 100;
        QTest::newRow(qPrintable(m + "-asked-text-1000")) << m << "'1000'" << 100;
        QTest::newRow(qPrintable(m + "-asked-100")) << m << "100" << 100;
        QTest::newRow(qPrintable(m + "-asked-99")) << m << "99" << 99;
    }
}

// 300 entries: at most 100 come, whatever the count.
void tst_RecentDocuments::caps()
{
    QFETCH(QString, method);
    QFETCH(QString, count);
    QFETCH(int, size);
    if (method == QLatin1String("GetRecentDocuments")) {
        QByteArray more;
        // None of these files exist. Missing documents are listed too, so entries are enough to
        // reach the cap.
        for (int i = 0; i < 300; ++i)
            more += bookmark(hptest::fileUri(doc(QStringLiteral("gone-%1.vrd").arg(i))).toLatin1(), 1900000000 + i);
        QVERIFY(replaceFile(list(), withBookmarks(others(), more)));
    } else {
        // Records alone are enough here as well; no template file is written. Path, checksum, id
        // and time differ for each entry.
        for (int i = 0; i < 300; ++i) {
            KWrittenFiles::Entry e;
            e.path = doc(QStringLiteral("templates/t-%1.vrt").arg(i));
            e.md5 = KWrittenFiles::md5Hex(QByteArray::number(i));
            e.kind = KWrittenFiles::Kind::Template;
            e.wdid = QStringLiteral("w-%1").arg(i);
            e.name = QFileInfo(e.path).fileName();
            e.time = QDateTime::fromMSecsSinceEpoch(1700000000000 + i, Qt::UTC);
            QVERIFY(KWrittenFiles::instance()->record(e));
        }
    }
    QCOMPARE(run(QStringLiteral("JSON.parse(homepageapi.%1(%2)).length").arg(method, count)),
             QStringLiteral("number:%1").arg(size));
}

// Pictures that together would pass the answer's bound: the later entries
// come without theirs, and with everything else.
void tst_RecentDocuments::thumbnailsPastTheBound()
{
    QByteArray more;
    QStringList paths;
    // Base64 makes 440 KiB into about 587 KiB. Twenty of them need some 11.5 MiB, while the 8 MiB
    // checked below has room for 13 at most.
    for (int i = 0; i < 20; ++i) {
        const QString path = doc(QStringLiteral("full-%1.vrd").arg(i, 2, 10, QLatin1Char('0')));
        QVERIFY(hptest::writeFile(path, "content"));
        QVERIFY(hptest::writeFile(KxThumbnail::largeThumbnailPath(path),
                                  pngfixture::blackPicture(QSize(256, 256), thumbnailKeys(path), 440 * 1024)));
        // Each is one second older than the one before, so the page lists them in the order of
        // paths.
        more += bookmark(hptest::fileUri(path).toLatin1(), 1900000000 - i);
        paths << path;
    }
    QVERIFY(replaceFile(list(), withBookmarks(others(), more)));

    // Not through recent(), because the length of the raw answer is what has to be measured.
    const QString text = eval(QStringLiteral("homepageapi.GetRecentDocuments(50)")).toString();
    QVERIFY2(text.toUtf8().size() <= 8 * 1024 * 1024, qPrintable(QString::number(text.toUtf8().size())));
    const QJsonArray docs = QJsonDocument::fromJson(text.toUtf8()).array();
    // The 20 and the four of the other programs' list.
    QCOMPARE(docs.size(), paths.size() + 4);
    int withPicture = 0;
    for (int i = 0; i < docs.size(); ++i) {
        const QJsonObject d = docs.at(i).toObject();
        const QString what = d.value(QStringLiteral("name")).toString();
        if (i < paths.size()) {
            QCOMPARE(d.value(QStringLiteral("path")).toString(), paths.at(i));
            QCOMPARE(d.value(QStringLiteral("exists")), QJsonValue(true));
        }
        const bool hasPicture = !d.value(QStringLiteral("thumbnailData")).toString().isEmpty();
        // Address and data go together: an entry left without its picture gets neither.
        QCOMPARE(!d.value(QStringLiteral("thumbnail")).toString().isEmpty(), hasPicture);
        // Once one is left out, so are all after it.
        QVERIFY2(!hasPicture || i == withPicture, qPrintable(what));
        if (hasPicture)
            ++withPicture;
    }
    // At least two pictures and not all twenty, so the bound was really met and did not simply
    // drop every picture.
    QVERIFY2(withPicture > 1 && withPicture < paths.size(), qPrintable(QString::number(withPicture)));
}

void tst_RecentDocuments::downloadHistory_data()
{
    QTest::addColumn<QString>("count"); // script value
    QTest::addColumn<QStringList>("wdids");
    // The id "01" must come back as text; taken for a number it would lose its zero.
    const QStringList all {"t-3", "01", "t-1"};
    QTest::newRow("all") << "10" << all;
    QTest::newRow("two") << "2" << QStringList(all.mid(0, 2));
    QTest::newRow("text-two") << "'2'" << QStringList(all.mid(0, 2));
    QTest::newRow("zero") << "0" << QStringList();
    QTest::newRow("negative") << "-1" << QStringList();
    QTest::newRow("not-a-number") << "'all'" << QStringList();
    QTest::newRow("null") << "null" << QStringList();
}

// Templates downloaded in earlier runs, newest first; desktop shortcuts are
// no templates, and this run's list stays this run's.
void tst_RecentDocuments::downloadHistory()
{
    QFETCH(QString, count);
    QFETCH(QStringList, wdids);
    // Writes the file and then its record, as one condition for QVERIFY. The time is given, so the
    // order in the history does not depend on how fast the test runs.
    auto record = [this](const QString& wdid, const QString& name, KWrittenFiles::Kind kind, qint64 ms) {
        KWrittenFiles::Entry e;
        e.path = m_dir + QStringLiteral("/templates/letters/") + name;
        e.md5 = KWrittenFiles::md5Hex(name.toUtf8());
        e.kind = kind;
        e.wdid = wdid;
        e.name = name;
        e.category = kind == KWrittenFiles::Kind::Template ? QStringLiteral("letters") : QString();
        e.time = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        return hptest::writeFile(e.path, name.toUtf8()) && KWrittenFiles::instance()->record(e);
    };
    QVERIFY(record(QStringLiteral("t-1"), QStringLiteral("old.vrt"), KWrittenFiles::Kind::Template, 1700000000000));
    QVERIFY(record(QString(), QStringLiteral("Homepage.desktop"), KWrittenFiles::Kind::Shortcut, 1700000000500));
    // Quotes of both kinds and Chinese characters have to survive the JSON text and the way
    // through the page.
    QVERIFY(record(QStringLiteral("01"), QString::fromUtf8("it's \"模板\".sqt"), KWrittenFiles::Kind::Template,
                   1700000001000));
    QVERIFY(record(QStringLiteral("t-3"), QStringLiteral("new.pzt"), KWrittenFiles::Kind::Template, 1700000002000));
    // The record stays although the file is gone, so the history still lists it, with exists
    // false.
    QVERIFY(QFile::remove(m_dir + QStringLiteral("/templates/letters/old.vrt")));

    const QString text = eval(QStringLiteral("homepageapi.GetDownloadHistory(%1)").arg(count)).toString();
    QJsonParseError error;
    const QJsonArray history = QJsonDocument::fromJson(text.toUtf8(), &error).array();
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(text));
    QCOMPARE(run(QStringLiteral("JSON.parse(homepageapi.GetDownloadHistory(%1)).length").arg(count)),
             QStringLiteral("number:%1").arg(wdids.size()));
    QStringList seen;
    for (const QJsonValue& v : history) {
        const QJsonObject e = v.toObject();
        seen << e.value(QStringLiteral("wdid")).toString();
        QCOMPARE(QStringList(e.keys()), (QStringList {"category", "exists", "name", "path", "time", "wdid"}));
        const QString name = e.value(QStringLiteral("name")).toString();
        QCOMPARE(e.value(QStringLiteral("path")).toString(), m_dir + QStringLiteral("/templates/letters/") + name);
        QCOMPARE(e.value(QStringLiteral("category")).toString(), QStringLiteral("letters"));
        QCOMPARE(e.value(QStringLiteral("exists")), QJsonValue(name != QLatin1String("old.vrt")));
    }
    QCOMPARE(seen, wdids);
    // The newest is t-3 in each row that gives anything, so its time can be checked whatever the
    // count.
    if (!history.isEmpty())
        QCOMPARE(history.at(0).toObject().value(QStringLiteral("time")), QJsonValue(1700000002000.0));
    else
        QCOMPARE(text, QStringLiteral("[]"));
    // The records above went straight into the store, and this run downloaded nothing, so its own
    // list is empty.
    QCOMPARE(run(QStringLiteral("homepageapi.GetLocalList(10)")), QStringLiteral("string:[]"));
}

// Pins and download history are the profile's: the next start finds them.
void tst_RecentDocuments::acrossRestart()
{
    const QString report = doc(QStringLiteral("report.doc"));
    const QString letter = doc(QStringLiteral("letter.vrd"));
    // Computed by parent and child alike, so the child can compare the path in the history with
    // it.
    const QString downloaded = templateFilePath(QStringLiteral("letters"), QStringLiteral("Annual report.vrt"));
    if (hptest::isChild()) {
        const QJsonArray docs = recent();
        // The pinned report.doc comes before the newer letter: the pin was set by the parent and
        // is read here from the profile.
        QCOMPARE(namesOf(docs), (QStringList {"report.doc", "letter.vrd", "Budget 2024", "deck.pzd", "gone.pot"}));
        QCOMPARE(docs.at(0).toObject().value(QStringLiteral("pinned")), QJsonValue(true));
        QCOMPARE(docs.at(1).toObject().value(QStringLiteral("thumbnailData")).toString().left(22),
                 QStringLiteral("data:image/png;base64,"));
        const QJsonArray history =
            QJsonDocument::fromJson(eval(QStringLiteral("homepageapi.GetDownloadHistory(5)")).toString().toUtf8()).array();
        // Exactly one, since init() cleared the older template records in the parent.
        QCOMPARE(history.size(), 1);
        const QJsonObject entry = history.at(0).toObject();
        QCOMPARE(entry.value(QStringLiteral("wdid")).toString(), QStringLiteral("w-9"));
        QCOMPARE(entry.value(QStringLiteral("name")).toString(), QStringLiteral("Annual report.vrt"));
        QCOMPARE(entry.value(QStringLiteral("category")).toString(), QStringLiteral("letters"));
        QCOMPARE(entry.value(QStringLiteral("path")).toString(), downloaded);
        QCOMPARE(entry.value(QStringLiteral("exists")), QJsonValue(true));
        // This run has downloaded nothing yet.
        QCOMPARE(run(QStringLiteral("homepageapi.GetLocalList(5)")), QStringLiteral("string:[]"));
        // For the start after this one.
        QCOMPARE(run(QStringLiteral("homepageapi.PinRecentDocument(%1, false)").arg(hptest::scriptLiteral(report))),
                 QStringLiteral("boolean:true"));
        QCOMPARE(run(QStringLiteral("homepageapi.PinRecentDocument(%1, true)").arg(hptest::scriptLiteral(letter))),
                 QStringLiteral("boolean:true"));
        return;
    }
    QCOMPARE(run(QStringLiteral("homepageapi.PinRecentDocument(%1, true)").arg(hptest::scriptLiteral(report))),
             QStringLiteral("boolean:true"));
    // A template downloaded as the homepage's links download them.
    KTestServer server;
    QVERIFY(server.start());
    KTestStore store(server);
    store.addTemplate("/t/report", QStringLiteral("Annual report.vrt"), "<html>report</html>");
    // Listens before the download starts, so a quick end is not missed.
    QSignalSpy done(KHomepage::instance()->downloader(), &KDownloader::templateDownloaded);
    KHomepage::instance()->startDownload(
        KDownloadRequest(server.url("/t/report?wdid=w-9&name=Annual%20report.vrt"), downloaded, QString()));
    QVERIFY2(hptest::waitForSignal(done), "the download did not end");
    // The signal's second argument tells whether the download succeeded; the first is shown if it
    // did not.
    QVERIFY2(done.at(0).at(1).toBool(), qPrintable(done.at(0).at(0).toString()));
    // The finished template is opened in the window, possibly only after the download signal,
    // hence the polling. cleanup() closes its tab.
    QTRY_COMPARE(m_opened->count(), 1);
    QCOMPARE(run(QStringLiteral("JSON.parse(homepageapi.GetDownloadHistory(5))[0].wdid")), QStringLiteral("string:w-9"));

    QProcessEnvironment env;
    env.insert(QStringLiteral("TST_RECENT_PROFILE"), hptest::rootDir());
    QVERIFY(hptest::runInChild(env));
    // The parent's store object was in use before the child wrote, so this also shows that it
    // notices pins changed by another process.
    QCOMPARE(sortedPins(), QStringList {letter});
}

// The class with Q_OBJECT is defined in this source file, so its generated meta-object code has to
// be included here, after the definition.
HP_TEST_MAIN(tst_RecentDocuments)
#include "tst_recentdocuments.moc"
