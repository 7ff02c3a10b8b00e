/*
 * Drives a real homepage view through its online and local pages, runs the accessibility engine in
 * each checked page and gathers what it reports. initTestCase() reads the engine's script once;
 * check() injects it into the page now showing, so a caller has to wait for that page first.
 * pages() runs per language in a child process: it seeds data, starts a slow download, checks the
 * online pages, then stops the server and checks the local ones. Engine findings are collected and
 * judged at the very end, so one bad page does not hide the next, while a failed wait or QVERIFY
 * between them ends the run at once.
 */
#include "demohomepage.h"
#include "hptest.h"
#include "kdemocatalog.h"
#include "kdemoserver.h"

#include "config/khomepagesettings.h"
#include "plugin/khomepage.h"
#include "storage/kwrittenfiles.h"
#include "web/kwebview.h"

#include "tav/kmdiarea.h"
#include "tav/kdoctabbarex.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxsubwindow.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiSubWindow>
#include <QWebFrame>

#include <memory>

using namespace demohome;

// The accessibility engine's WCAG 2.1 A and AA rules, run inside the
// homepage view on the shipped local pages and the demo's online pages, in
// each language, with recent documents, downloaded templates, the user's own
// templates, a running download, a question asked in the page and search
// results on the page.

namespace {

const QByteArray kSlow = "1006"; // delivered slowly: it runs while the pages are checked

// The engine's findings that fail the check: each violation with the elements
// it concerns, and each rule that could not run (an engine that cannot run a
// rule would otherwise pass everything).
QString findings(const QJsonObject& results)
{
    // A line has the form "rule id: element: messages". A violation found on three elements gives
    // three lines, so that each element can be looked up by itself.
    QStringList lines;
    for (const QJsonValue& v : results.value(QStringLiteral("violations")).toArray()) {
        const QJsonObject violation = v.toObject();
        for (const QJsonValue& n : violation.value(QStringLiteral("nodes")).toArray()) {
            const QJsonObject node = n.toObject();
            QStringList messages;
            // The engine sorts a node's failed checks into these three groups. A group that is
            // missing reads as an empty array and adds nothing.
            for (const char* group : {"any", "all", "none"}) {
                for (const QJsonValue& c : node.value(QLatin1String(group)).toArray())
                    messages << c.toObject().value(QStringLiteral("message")).toString();
            }
            QStringList target;
            // The target is a list of selectors, with more than one entry when the element sits
            // inside a frame; the space joins them into one path.
            for (const QJsonValue& t : node.value(QStringLiteral("target")).toArray())
                target << t.toString();
            lines << QStringLiteral("%1: %2: %3")
                         .arg(violation.value(QStringLiteral("id")).toString(), target.join(QLatin1Char(' ')),
                              messages.join(QStringLiteral("; ")));
        }
    }
    // Incomplete also holds rules that ran but could not decide. Those are let through: only
    // entries carrying an "error" key count, and check() sets that key just for rules that failed
    // to run.
    for (const QJsonValue& v : results.value(QStringLiteral("incomplete")).toArray()) {
        const QJsonObject rule = v.toObject();
        if (rule.contains(QStringLiteral("error")))
            lines << QStringLiteral("%1: the rule did not run: %2")
                         .arg(rule.value(QStringLiteral("id")).toString(),
                              rule.value(QStringLiteral("message")).toString());
    }
    // With nothing gathered the result is an empty string, which check() takes as a pass.
    return lines.join(QLatin1Char('\n'));
}

// The desktop's Templates folder, named before anything asks where it is.
void nameTemplatesFolder()
{
    // XDG_CONFIG_HOME must be set by now, as the path is built from it. The folder named here has
    // to stay the one seed() writes the user's own templates into, or the page would have none to
    // list.
    hptest::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                      "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n");
}
// The hook is registered during static initialisation, before main() runs; a test slot would be
// too late for code that looks up the folder at startup. The comma expression merely gives the
// constant a value.
const bool g_named = (hptest::setPreAppHook(nameTemplatesFolder), true);

// Waits until the online page's script has drawn its gallery, or the local
// page's has run.
bool waitForPage(bool local)
{
    return local ? waitForLocalPage() : waitForGallery();
}

} // namespace

class tst_PageAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pages_data();
    void pages();

private:
    // Runs the engine on the page in the view; empty when it found nothing.
    QString check(const QString& what);
    // Loads an address in the homepage view and waits for its script.
    bool show(const QUrl& url, bool local);
    void seed(KxMainWindow* window, const KDemoServer& server);

    // UTF-8 source of the engine, kept because every check injects it again.
    QByteArray m_axe;
};

void tst_PageAccessibility::initTestCase()
{
    // HP_AXE_SCRIPT has to be a string literal, since it is also pasted into the message below. A
    // failure here makes QtTest skip the test functions, so a missing engine cannot look like a
    // pass.
    m_axe = hptest::readFile(QStringLiteral(HP_AXE_SCRIPT));
    QVERIFY2(!m_axe.isEmpty(), "no " HP_AXE_SCRIPT ": scripts/setup fetches it (npm ci in tests/pages)");
}

// Reports trouble as text instead of asserting, so the caller can go on to the next page. The
// engine works asynchronously: it is started by one script and its answer is then polled for by
// another.
QString tst_PageAccessibility::check(const QString& what)
{
    // A newly loaded page has a fresh global object without the engine, so the script goes in
    // before each run.
    js(QString::fromUtf8(m_axe));
    if (!js(QStringLiteral("typeof axe === 'object' && typeof axe.run === 'function'")).toBool())
        return what + QStringLiteral(": the engine did not load in the view");
    // The mark is cleared first because the homepage is checked several times without a reload,
    // and an old answer would otherwise be taken for the new one. The results cross over as a JSON
    // string, with incomplete rules cut down to the id and, where a rule failed to run, its
    // message.
    js(QStringLiteral(
        "window.hpAxe = '';"
        "axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] },"
        "  resultTypes: ['violations'] }, function (error, results) {"
        "  window.hpAxe = JSON.stringify(error ? { error: String(error) }"
        "    : { violations: results.violations, incomplete: results.incomplete.map(function (r) {"
        "          return r.error ? { id: r.id, message: String(r.message || r.error), error: true } : { id: r.id }; }) });"
        "});"));
    // Even a page without findings answers with a JSON object holding two lists, so an empty
    // string can only mean that the engine has not finished.
    QString answer;
    if (!QTest::qWaitFor([&answer] { return !(answer = js(QStringLiteral("window.hpAxe")).toString()).isEmpty(); },
                         60000))
        return what + QStringLiteral(": the engine gave no answer");
    const QJsonObject results = QJsonDocument::fromJson(answer.toUtf8()).object();
    // This error is the engine's own failure for the whole run, unlike the error flag on a single
    // rule that findings() reads.
    if (results.contains(QStringLiteral("error")))
        return what + QStringLiteral(": ") + results.value(QStringLiteral("error")).toString();
    const QString found = findings(results);
    return found.isEmpty() ? QString() : what + QStringLiteral(" (") + pageUrl() + QStringLiteral("):\n") + found;
}

bool tst_PageAccessibility::show(const QUrl& url, bool local)
{
    // The previous page's marks must not answer for this one.
    js(QStringLiteral("document.body.innerHTML = ''; document.body.className = '';"));
    tab().mainView()->load(url);
    // The flag must match the kind of address, because local and online pages are recognised as
    // ready by different waits.
    return waitForPage(local);
}

// Three documents the shell opened, one of them deleted since; two templates
// of an earlier run, one of them gone; two of the user's own templates; and,
// once the page shows, a template that is still arriving.
void tst_PageAccessibility::seed(KxMainWindow* window, const KDemoServer& server)
{
    // One template lies directly in the folder and one in a subfolder, so both places are covered.
    for (const char* name : {"Templates/Weekly report.vrt", "Templates/Work/Budget.sqt"})
        hptest::writeFile(hptest::homeDir() + QLatin1Char('/') + QLatin1String(name), "<html><body>A template</body></html>");
    const QString folder = hptest::homeDir() + QStringLiteral("/Documents");
    QStringList paths;
    for (const QString& name : {QStringLiteral("minutes.vrd"), QStringLiteral("budget.sq"), QStringLiteral("talk.pzd")}) {
        const QString path = folder + QLatin1Char('/') + name;
        hptest::writeFile(path, "<html><body><h1>" + name.toUtf8() + "</h1></body></html>");
        window->openDocument(path);
        paths << path;
    }
    KDocTabbarEx* bar = window->getMdiArea()->tabBarEx();
    // Going from the last tab down keeps the remaining indices right while tabs close: after tab 3
    // goes, tabs 0 to 2 have not moved. Tabs whose widget is not a KxSubWindow stay open.
    for (int i = bar->count() - 1; i >= 0; --i) {
        if (qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget()))
            window->getMdiArea()->closeTab(bar->subWindowAt(i));
    }
    // The file is deleted only after it was opened and closed, so it is already known as a recent
    // document; pages() later waits for its card to be marked missing.
    QFile::remove(paths.first());

    const QString templates = templateDownPath(defaultTemplateDir().absolutePath());
    // Both ids have to be in the demo catalogue, as the entry found is read straight away.
    for (const QByteArray& wdid : {QByteArray("2001"), QByteArray("3001")}) {
        const KDemoCatalog::Template* t = server.catalog().find(wdid);
        KWrittenFiles::Entry e;
        e.path = templates + QLatin1Char('/') + t->category + QLatin1Char('/') + t->fileName;
        e.md5 = KWrittenFiles::md5Hex(t->content);
        e.wdid = QString::fromLatin1(wdid);
        e.name = t->fileName;
        e.category = t->category;
        e.time = QDateTime::currentDateTime().addDays(-3);
        KWrittenFiles::instance()->record(e);
        // Both templates are recorded but only 2001 gets a file, which leaves 3001 as the one that
        // is gone.
        if (wdid == "2001")
            hptest::writeFile(e.path, t->content);
    }
}

void tst_PageAccessibility::pages_data()
{
    // The number serves three times: as the --lang argument, in the online path (/home/1033/) and
    // in the local file name (1033_sq.html).
    QTest::addColumn<int>("language");
    QTest::newRow("en") << 1033;
    QTest::newRow("zh") << 2052;
    QTest::newRow("ja") << 1041;
}

void tst_PageAccessibility::pages()
{
    QFETCH(int, language);
    QProcessEnvironment env;
    // The language is an argument of the process, hence a child for each row; the row "en" runs
    // with --lang 1033.
    env.insert(QStringLiteral("HP_TEST_ARGS"), QStringLiteral("--lang %1").arg(language));
    HP_RUN_IN_CHILD(env);

    KDemoServer::Options options;
    // The slow download has to outlast all the online checks, because its card is still expected
    // to offer a cancel button when vrd.html is opened near the end.
    options.slowMs = 120000;
    KDemoServer server(options);
    QVERIFY2(server.isValid(), qPrintable(server.errorString()));
    QVERIFY(server.start());
    QVERIFY(demohome::install(server));
    std::unique_ptr<KxMainWindow> window(KxApplication::instance()->createMainWindow());
    window->resize(1024, 720);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    KHomepage::instance()->showHomepage();
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    seed(window.get(), server);
    // Seeding opened documents in the same window, so the homepage tab is brought back and loaded
    // again to draw the new data.
    tab().activateWindow();
    navigateHome();
    QVERIFY2(waitForGallery(), qPrintable(QStringLiteral("no gallery at ") + pageUrl()));
    QTRY_VERIFY(exists(QStringLiteral("#docs .doc-card.is-missing")));
    // The running state is waited for before the first check, so that the progress card and its
    // cancel button are part of what the engine examines.
    mouseClick(QStringLiteral(".tcard[data-wdid='%1'] a.download").arg(QString::fromLatin1(kSlow)));
    QTRY_VERIFY(exists(QStringLiteral(".tcard.is-running[data-wdid='%1'] button.cancel").arg(QString::fromLatin1(kSlow))));

    QStringList failures;
    auto record = [&failures](const QString& found) {
        if (!found.isEmpty())
            failures << found;
    };
    record(check(QStringLiteral("online homepage")));
    QTRY_VERIFY(exists(QStringLiteral("#my-templates .doc-card button.remove")));
    click(QStringLiteral("#my-templates .doc-card button.remove"));
    QVERIFY(exists(QStringLiteral("#confirm")));
    record(check(QStringLiteral("online homepage, asking before a template goes")));
    // The answer is no, so the template stays and the later checks meet the same data.
    click(QStringLiteral("#confirm .confirm-no"));
    QVERIFY(!exists(QStringLiteral("#confirm")));
    click(QStringLiteral("#docs-filters .chip[data-key='sq']"));
    record(check(QStringLiteral("online homepage, spreadsheets only")));
    click(QStringLiteral("#docs-filters .chip[data-key='all']"));
    // The search has to match something: without the result groups the engine would examine an
    // empty list and prove nothing.
    js(QStringLiteral("HP.runSearch('e')"));
    QVERIFY(exists(QStringLiteral("#search-results .result-group")));
    record(check(QStringLiteral("online homepage, search results")));
    js(QStringLiteral("HP.runSearch('')"));

    const QString home = QString::fromLatin1(server.base()) + QStringLiteral("/home/%1/").arg(language);
    for (const QString& page : {QStringLiteral("sq.html"), QStringLiteral("prz.html"), QStringLiteral("templates.html")}) {
        QVERIFY2(show(QUrl(home + page + QStringLiteral("?type=vrd")), false), qPrintable(page));
        record(check(QStringLiteral("online ") + page));
    }

    // This page is opened to reach the cancel button of the slow download. Cancelling before the
    // server stops lets the download end by the user's choice and not through a lost connection.
    QVERIFY2(show(QUrl(home + QStringLiteral("vrd.html")), false), "vrd.html");
    mouseClick(QStringLiteral(".tcard[data-wdid='%1'] button.cancel").arg(QString::fromLatin1(kSlow)));
    QTRY_VERIFY(!exists(QStringLiteral(".tcard.is-running")));
    server.stop();
    navigateHome();
    QVERIFY2(waitForLocalPage(), qPrintable(QStringLiteral("no local page at ") + pageUrl()));
    // The seeded cards must show on the local page too, or the check after them would pass on a
    // page with less in it.
    QTRY_VERIFY(exists(QStringLiteral("#docs .doc-card.is-missing")));
    QVERIFY(exists(QStringLiteral("#my-templates .doc-card")));
    QVERIFY(exists(QStringLiteral("#gallery-panel .icard")));
    record(check(QStringLiteral("local page")));
    js(QStringLiteral("HP.runSearch('e')"));
    QVERIFY(exists(QStringLiteral("#search-results .result-group")));
    record(check(QStringLiteral("local page, search results")));
    for (const char* app : {"sq", "prz"}) {
        const QString file = hptest::appDir() + QStringLiteral("/addins/homepage/%1_%2.html").arg(language).arg(QLatin1String(app));
        QVERIFY2(show(QUrl::fromLocalFile(file), true), qPrintable(file));
        record(check(QStringLiteral("local page of ") + QLatin1String(app)));
    }

    // The window is closed before the verdict because a failing QVERIFY2 returns from the function
    // immediately.
    tab().closeWindow();
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QStringLiteral("\n"))));
}

HP_TEST_MAIN(tst_PageAccessibility)
#include "tst_pageaccessibility.moc"
