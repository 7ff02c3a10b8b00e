/*
 * Runs one scripted link click per table row in an embedded web view and checks both the expected
 * effect and the absence of the others. Two local servers play the homepage and a foreign site,
 * and addresses handed to the system are caught in a list instead of being opened. The rows share
 * one shell, window and pair of servers, so each row first records the state it will compare
 * against. Files, tabs, requests, message boxes and the main view's address are then checked
 * against that record.
 */
#include "hptest.h"
#include "khomepageshell.h"
#include "ktestclock.h"
#include "ktestserver.h"
#include "kteststore.h"

#include "config/khomepagesettings.h"
#include "tab/khomepagemainwindow.h"
#include "web/kwebview.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxmainwindow.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QWebFrame>
#include <QWebPage>

#include <memory>

namespace {

KHomepageMainWindow& tab()
{
    return KHomepageShell::tab();
}

// Schemes whose system handler is replaced during the test. A link with a scheme missing here
// would, if handed over, start a real program and leave nothing in m_external, so extend this list
// along with the link table.
const char* const kSchemes[] = {"http", "https", "mailto", "smb", "ssh", "file"};

// Every file and folder below root, with a checksum of each file's content;
// the folders in `skip` (absolute) are left out.
QMap<QString, QByteArray> snapshot(const QString& root, const QStringList& skip = QStringList())
{
    QMap<QString, QByteArray> result;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The added slash makes the prefix match whole folder names: skipping "/data/x" leaves out
        // "/data/x/a" but keeps "/data/xy".
        const bool skipped = std::any_of(skip.cbegin(), skip.cend(), [&path](const QString& s) {
            return path == s || path.startsWith(s + QLatin1Char('/'));
        });
        // Folders get a fixed marker instead of a checksum, so even a new empty folder shows up as
        // a difference. Times and permissions are not recorded.
        if (!skipped)
            result.insert(QDir(root).relativeFilePath(path), it.fileInfo().isDir() ? "folder" : hptest::fileMd5Hex(path));
    }
    return result;
}

// The user's folders, less the template folder, the product's own profile
// files and the desktop's list of recent files, which takes an opened document.
QMap<QString, QByteArray> outsideTemplates()
{
    const QStringList skip = {defaultTemplateDir().path(),
                              hptest::rootDir() + QStringLiteral("/data/brenmoor/dedoru6/homepage"),
                              hptest::rootDir() + QStringLiteral("/data/recently-used.xbel")};
    // The keys of each part are relative to its own folder. The folder name goes back in front, as
    // in "/home/a.txt", so that equal names under two folders don't overwrite each other.
    QMap<QString, QByteArray> result;
    for (const char* folder : {"/home", "/config", "/data"}) {
        const QMap<QString, QByteArray> part = snapshot(hptest::rootDir() + QLatin1String(folder), skip);
        for (auto it = part.cbegin(); it != part.cend(); ++it)
            result.insert(QLatin1String(folder) + QLatin1Char('/') + it.key(), it.value());
    }
    return result;
}

// Turns two snapshots into a readable failure text, empty if they are equal. With a=1, b=1 before
// and a=2, c=1 after, it gives "changed a, new c, gone b".
QString describe(const QMap<QString, QByteArray>& before, const QMap<QString, QByteArray>& after)
{
    QStringList changes;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (!before.contains(it.key()))
            changes << QStringLiteral("new ") + it.key();
        else if (before.value(it.key()) != it.value())
            changes << QStringLiteral("changed ") + it.key();
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (!after.contains(it.key()))
            changes << QStringLiteral("gone ") + it.key();
    }
    return changes.join(QStringLiteral(", "));
}

QString jsString(const QString& text)
{
    QString s = text;
    // Backslashes are doubled first. In the other order, the backslash put before a quote would
    // itself be doubled, and the quote would end the literal early. The text must hold no line
    // breaks, which a quoted literal can't contain.
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('\''), QLatin1String("\\'"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

} // namespace

// A link click counts by the document it came from: the homepage's own
// documents reach the link actions, any other document may at most send an
// http or https address to the system's browser.
class tst_LinkTrust : public QObject
{
    Q_OBJECT

public slots:
    // Called by its name, given as a string in initTestCase, so a rename has to be made in both
    // places. It takes the place of the system opener for the schemes in kSchemes.
    void onExternal(const QUrl& url) { m_external << url; }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void clickFromFrame_data();
    void clickFromFrame();

private:
    QWebPage* page() const { return m_shell->page(); }
    bool load(const QUrl& url) { return m_shell->load(url); }
    QString templateDir() const { return defaultTemplateDir().path(); }

    KTestServer m_home;
    KTestServer m_foreign;
    std::unique_ptr<KTestStore> m_store;
    std::unique_ptr<KHomepageShell> m_shell;
    // Borrowed from the shell in initTestCase; this class never deletes it.
    KxMainWindow* m_window = nullptr;
    KTestClock m_clock;
    // Addresses handed to the system since the current row's click; emptied before each click.
    QList<QUrl> m_external;
};

// The order matters: the servers must run before their base addresses go into the pages, and the
// replies, configuration and scheme handlers must be in place before the shell opens.
void tst_LinkTrust::initTestCase()
{
    QVERIFY(m_home.start());
    QVERIFY(m_foreign.start());
    m_store = std::make_unique<KTestStore>(m_home);
    const QByteArray foreign = m_foreign.base();
    const auto html = [](const QByteArray& body) { return KTestServer::Reply::content(body, "text/html"); };
    m_home.setReply("/page.html", html("<html><body><p>home</p><iframe src='/inner.html'></iframe></body></html>"));
    m_home.setReply("/page-foreign-frame.html",
                    html("<html><body><p>home</p><iframe src='" + foreign + "/inner.html'></iframe></body></html>"));
    // The framed document forbids sending a referrer, so a click in it can't be told as foreign by
    // looking at the request's referrer.
    m_home.setReply("/page-foreign-frame-noref.html",
                    html("<html><body><p>home</p><iframe src='" + foreign
                         + "/inner-noref.html'></iframe></body></html>"));
    m_home.setReply("/page-redirected-frame.html",
                    html("<html><body><p>home</p><iframe src='/away'></iframe></body></html>"));
    // The frame's src names the homepage's server, but the document that arrives is the foreign
    // one. This separates judging by the address asked for from judging by the address that
    // answered.
    m_home.setReply("/away", KTestServer::Reply::redirect(302, foreign + "/inner-noref.html"));
    m_home.setReply("/inner.html", html("<html><body><p>inner</p></body></html>"));
    m_home.setReply("/inview.html", html("<p>in view</p>"));
    m_home.setReply("/p", html("<p>other</p>"));
    m_foreign.setReply("/inner.html", html("<html><body><p>foreign inner</p></body></html>"));
    m_foreign.setReply("/inner-noref.html",
                       html("<html><head><meta name='referrer' content='no-referrer'></head>"
                            "<body><p>foreign inner</p></body></html>"));
    m_foreign.setReply("/foreign.html", html("<html><body><p>foreign</p></body></html>"));

    // The in-view address listed here is the one the "in-view" rows link to, and a trusted click
    // on it is expected to open in the main view.
    QVERIFY(KHomepageShell::writeConfig(m_home.base() + "/page.html?", {m_home.base() + "/inview.html"}));

    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "onExternal");
    m_shell = std::make_unique<KHomepageShell>();
    m_shell->answerMessageBoxes();
    QVERIFY(m_shell->open());
    m_window = m_shell->window();
    m_clock.drive(tab().mainView());
    // A file of the user's where a foreign page's template link points.
    QVERIFY(hptest::writeFile(templateDir() + QStringLiteral("/c/user.docx"), "the user's own"));
}

// The handlers point at this object, so they are removed before it goes away. The shell is reset
// by hand because member order alone would destroy m_clock before it.
void tst_LinkTrust::cleanupTestCase()
{
    for (const char* scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    m_shell.reset();
}

// Crosses 7 frames with 10 links into 70 rows, named like "iframe-home-smb". A new frame or link
// needs just one entry in its table.
void tst_LinkTrust::clickFromFrame_data()
{
    QTest::addColumn<QByteArray>("document"); // loaded into the main view first: "home:/…" or "foreign:/…"
    QTest::addColumn<bool>("inChild");      // the link is in the page's iframe
    QTest::addColumn<QString>("target");    // the link's target attribute
    QTest::addColumn<bool>("trusted");      // what the click counts as
    QTest::addColumn<QString>("link");      // "@home@": the homepage's server
    QTest::addColumn<QString>("effect");    // download, newdoc, loaded, view, external, nothing
    QTest::addColumn<QString>("warning");   // the start of the warning logged for a dropped link

    struct Frame
    {
        const char* tag;
        QByteArray document;
        bool inChild;
        const char* target;
        bool trusted;
    };
    // The frames differ in where the link sits, which server its document came from and whether it
    // targets the whole window. Only the first two count as trusted.
    const Frame frames[] = {
        {"main-home", "home:/page.html", false, "", true},
        {"iframe-home", "home:/page.html", true, "", true},
        {"main-foreign", "foreign:/foreign.html", false, "", false},
        {"iframe-foreign", "home:/page-foreign-frame.html", true, "", false},
        // Asked for on the homepage's server, which sent it elsewhere.
        {"iframe-redirected-away", "home:/page-redirected-frame.html", true, "", false},
        // The navigation then leads into the homepage's own frame.
        {"iframe-foreign-top", "home:/page-foreign-frame.html", true, "_top", false},
        {"iframe-foreign-top-no-referrer", "home:/page-foreign-frame-noref.html", true, "_top", false},
    };
    struct Link
    {
        const char* tag;
        QString link;
        const char* trustedEffect;
        const char* foreignEffect;
        // Dropped by the system opener for a trusted click; a foreign one
        // is dropped before, unless the engine refuses the link itself.
        bool opened;
    };
    // Four of the links use the same path /p and differ only in the query, so the query alone has
    // to decide between their effects. The tag in the template link gives each row its own
    // template and, if trusted, its own file name.
    const Link links[] = {
        {"template", "@home@/t/@tag@?act=dl&wdid=@tag@&name=@name@&class=c", "download", "external", true},
        {"newdoc", "@home@/p?act=newdoc", "newdoc", "external", true},
        {"other-action", "@home@/p?act=open", "loaded", "external", true},
        {"in-view", "@home@/inview.html", "view", "external", true},
        {"keyword", "@home@/p?keyword=letters", "view", "external", true},
        {"plain-http", "@home@/p", "external", "external", true},
        {"mailto", "mailto:someone@example.test", "external", "nothing", true},
        {"smb", "smb://fileserver/share/doc.docx", "nothing", "nothing", true},
        {"ssh", "ssh://somewhere.test/", "nothing", "nothing", true},
        // A page from the network cannot even follow a file link.
        {"file", "file:///etc/hostname", "nothing", "nothing", false},
    };
    for (const Frame& f : frames) {
        for (const Link& l : links) {
            const QString tag = QStringLiteral("%1-%2").arg(QLatin1String(f.tag), QLatin1String(l.tag));
            QString link = l.link;
            link.replace(QLatin1String("@tag@"), tag);
            // A foreign template link aims at the user's own file.
            link.replace(QLatin1String("@name@"), f.trusted ? tag + QStringLiteral(".docx") : QStringLiteral("user.docx"));
            const QString effect = QString::fromLatin1(f.trusted ? l.trustedEffect : l.foreignEffect);
            QString warning;
            // A trusted smb click expects the "refused" warning and a foreign one "dropped a ".
            // The file link has opened set to false, so it expects no warning from either.
            if (effect == QLatin1String("nothing") && l.opened)
                warning = f.trusted ? QStringLiteral("refused to hand the address to the system")
                                    : QStringLiteral("dropped a ");
            QTest::newRow(qPrintable(tag)) << f.document << f.inChild << QString::fromLatin1(f.target) << f.trusted
                                           << link << effect << warning;
        }
    }
}

void tst_LinkTrust::clickFromFrame()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, inChild);
    QFETCH(QString, target);
    QFETCH(bool, trusted);
    QFETCH(QString, link);
    QFETCH(QString, effect);
    QFETCH(QString, warning);

    link.replace(QLatin1String("@home@"), QString::fromLatin1(m_home.base()));
    const QUrl url(link);
    KTestStore::Template t;
    // The template is put on the server for foreign clicks too. A foreign click wrongly taken as
    // trusted would then find something to download, and the checks below would notice.
    if (effect == QLatin1String("download") || link.contains(QLatin1String("act=dl")))
        t = m_store->addTemplate(url.path().toUtf8(), QStringLiteral("x.docx"), "template " + url.path().toUtf8());

    // "foreign:/foreign.html" picks the foreign server and leaves "/foreign.html" as the path;
    // anything without that prefix goes to the homepage's server.
    KTestServer& server = document.startsWith("foreign:") ? m_foreign : m_home;
    const QUrl start = server.url(document.mid(document.indexOf(':') + 1));
    QVERIFY2(load(start), qPrintable(start.toString()));
    QWebFrame* frame = page()->mainFrame();
    if (inChild) {
        QCOMPARE(frame->childFrames().size(), 1);
        frame = frame->childFrames().first();
        // Both inner documents contain "inner", so this shows that the frame has its content,
        // after a redirect too, before the script runs in it.
        QVERIFY2(frame->toPlainText().contains(QLatin1String("inner")), qPrintable(frame->toPlainText()));
    }

    const QString templateFolder = templateDir();
    const QMap<QString, QByteArray> outsideBefore = outsideTemplates();
    const QMap<QString, QByteArray> templatesBefore = snapshot(templateFolder);
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    const int tabsBefore = bar->count();
    m_external.clear();
    m_shell->clearMessages();
    // Cleared after the page has loaded, so that the counts below cover only what the click asked
    // for.
    m_home.clearRequests();
    QSignalSpy opened(m_window, &KxMainWindow::documentOpened);
    // The script's click stands for one of the user's, a while after the last.
    m_clock.passQuietTime();

    // QtTest fails a row whose expected message never arrives, so this also asserts that the
    // warning is logged. It must be set up before the click.
    if (!warning.isEmpty())
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(warning)));
    // The script runs in the chosen frame, so the link belongs to that frame's document. An empty
    // target navigates the frame itself, "_top" the whole view.
    frame->evaluateJavaScript(QStringLiteral("var a = document.createElement('a'); a.href = %1; a.target = %2;"
                                             " document.body.appendChild(a); a.click();")
                                  .arg(jsString(link), jsString(target)));

    // Path and query as a server sees them: "/p?act=newdoc" for the newdoc link.
    const QByteArray requestTarget = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    if (effect == QLatin1String("download")) {
        QVERIFY(hptest::waitForSignal(opened));
        // Takes the text between "name=" and the next "&": "act=dl&wdid=T&name=T.docx&class=c"
        // gives "T.docx". The folder "c" matches the link's class value.
        const QString file = templateFolder + QStringLiteral("/c/") + QUrl(link).query().section(QStringLiteral("name="), 1).section(QLatin1Char('&'), 0, 0);
        QCOMPARE(opened.at(0).at(0).toString(), file);
        QCOMPARE(hptest::readFile(file), t.content);
    } else if (effect == QLatin1String("newdoc")) {
        QTRY_COMPARE(bar->count(), tabsBefore + 1);
    } else if (effect == QLatin1String("view")) {
        QTRY_COMPARE(page()->mainFrame()->url(), url);
    } else if (effect == QLatin1String("loaded")) {
        // Counted by request rather than by the main view's address, because a link in the iframe
        // may load there and leave the main view as it was.
        QTRY_COMPARE(m_home.requestCount(requestTarget), 1);
    } else if (effect == QLatin1String("external")) {
        // Comparing the whole list also catches an address handed over twice.
        QTRY_COMPARE(m_external, QList<QUrl>{url});
    } else if (effect == QLatin1String("nothing")) {
        // There is no event to wait for, so a fixed pause gives an unwanted effect time to appear.
        QTest::qWait(200);
    } else {
        QFAIL("unknown effect");
    }

    // What the click must not have done besides.
    QTest::qWait(50);
    if (effect != QLatin1String("external"))
        QVERIFY2(m_external.isEmpty(), qPrintable(QUrl::toStringList(m_external).join(QLatin1Char(' '))));
    if (effect != QLatin1String("download"))
        QCOMPARE(opened.count(), 0);
    // The downloaded document opens in a tab of its own.
    QCOMPARE(bar->count(), tabsBefore + (effect == QLatin1String("newdoc") || effect == QLatin1String("download")));
    // Holds for the "_top" rows as well: a foreign frame's click must not replace the homepage in
    // the main view.
    if (effect != QLatin1String("view") && effect != QLatin1String("loaded"))
        QCOMPARE(page()->mainFrame()->url(), start);
    if (!trusted) {
        // The homepage's server must not even be asked for the link, so starting the load and
        // dropping it later would fail here.
        QCOMPARE(m_home.requestCount(requestTarget), 0);
        const QMap<QString, QByteArray> templatesAfter = snapshot(templateFolder);
        QVERIFY2(templatesAfter == templatesBefore, qPrintable(describe(templatesBefore, templatesAfter)));
    }
    // Checked for trusted rows too: a download may add files only in the template folder and the
    // other places left out of the snapshot.
    const QMap<QString, QByteArray> outsideAfter = outsideTemplates();
    QVERIFY2(outsideAfter == outsideBefore, qPrintable(describe(outsideBefore, outsideAfter)));
    QCOMPARE(hptest::readFile(templateFolder + QStringLiteral("/c/user.docx")), QByteArray("the user's own"));
    QVERIFY2(m_shell->messages().isEmpty(), qPrintable(m_shell->messages().join(QLatin1Char('\n'))));
}

// The include below brings in the meta-object code that Q_OBJECT needs for a class declared in a
// .cpp file; without it the test doesn't link.
HP_TEST_MAIN(tst_LinkTrust)
#include "tst_linktrust.moc"
