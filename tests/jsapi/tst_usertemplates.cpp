/*
 * Calls the homepageapi script functions from inside the loaded homepage and then checks what the
 * application did: which document tabs exist, what lies on disk and in the trash, and which
 * dialogs appeared. One local server, one main window and one homepage tab serve the whole run, so
 * state carries over between rows unless it is reset. For that, init() rebuilds the Templates and
 * Documents folders, empties the trash and moves the test clock on, and cleanup() closes the
 * documents. The data functions hold arguments as script source with placeholders; expand() fills
 * in the folders and run() evaluates the call and returns type and value as one string.
 */
#include "hptest.h"
#include "ktestclock.h"
#include "ktestserver.h"

#include "plugin/khomepage.h"
#include "plugin/khomepagestartup.h"
#include "web/kactionbudget.h"
#include "web/kwebview.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxsubwindow.h"
#include "tav/kxthumbnail.h"

#include <glib.h>

#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMimeData>
#include <QTextEdit>
#include <QWebFrame>
#include <QWebPage>

#include <memory>

#include <sys/stat.h>

namespace {

KHomepageMainWindow& tab()
{
    return KHomepage::instance()->mainWindow();
}

// Text that is no JSON array becomes an array of one string holding its first 200 characters, so a
// failed comparison shows what came instead. Such a reply therefore has size 1, not 0.
QJsonArray jsonArray(const QString& text)
{
    const QJsonDocument json = QJsonDocument::fromJson(text.toUtf8());
    return json.isArray() ? json.array() : QJsonArray {QStringLiteral("<not a JSON array: %1>").arg(text.left(200))};
}

// Gives one string for each element, in order, so positions match those of the list. A missing key
// yields an empty string instead of being skipped: two entries of which only the second has "wdid"
// give "" and its value.
QStringList field(const QJsonArray& list, const char* name)
{
    QStringList values;
    for (const QJsonValue& v : list)
        values << v.toObject().value(QLatin1String(name)).toVariant().toString();
    return values;
}

// A file's time can only be set through an open QFile. ReadWrite leaves the content alone but
// would create a missing file, so write the file first. Positive secsAgo lies in the past.
bool setModified(const QString& path, qint64 secsAgo)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
           && file.setFileTime(QDateTime::currentDateTime().addSecs(-secsAgo), QFileDevice::FileModificationTime);
}

// The part of each path after the source folder is appended to the target: with from "/a/t", the
// file "/a/t/vrd/x.vrt" goes to to + "/vrd/x.vrt". Both arguments therefore come without a
// trailing slash. Empty folders are not copied, and a missing source gives true with nothing
// copied.
bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (!hptest::writeFile(to + file.mid(from.size()), hptest::readFile(file)))
            return false;
    }
    return true;
}

} // namespace

// The page's roads to the user's own templates, the suite's included ones,
// the shell's Open dialog and files dropped on the tab, through the real
// bridge of the real homepage tab.
class tst_UserTemplates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void listed();
    void count_data();
    void count();
    void noFolder();
    void newFromUserTemplate_data();
    void newFromUserTemplate();
    void removeUserTemplate_data();
    void removeUserTemplate();
    void includedListed();
    void includedOpenAsUntitled();
    void includedRefused_data();
    void includedRefused();
    void includedListLeavesOutMistakes();
    void openDocumentDialog();
    void openDocumentDialogBudget();
    void drops_data();
    void drops();

private:
    // Asked for anew on each call, so no frame pointer is kept between steps.
    QWebFrame* frame() const { return tab().mainView()->page()->mainFrame(); }
    QString run(const QString& expr) const;
    // A script error gives an invalid variant, which reads as an empty string. Use run() where an
    // exception or the type of the result matters.
    QVariant js(const QString& expr) const { return frame()->evaluateJavaScript(expr); }
    QString tpl(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    QList<KxSubWindow*> documents() const;
    void closeDocuments();
    QString expand(QString text) const;
    // A press in the view, as the user makes one.
    void press();

    KTestServer m_home;
    // Created in initTestCase() and deleted in cleanupTestCase(); all rows share it.
    KxMainWindow* m_window = nullptr;
    KTestClock m_clock;
    // This and the next two are absolute paths without a trailing slash, set once in
    // initTestCase(). init() empties the first two before each row, while the included templates
    // stay for the whole run.
    QString m_folder;
    QString m_outside;
    QString m_included;
};

// The type goes in front so that the boolean true and the text 'true' differ, and an empty string
// shows as "string:". An exception comes back as "throw:" and its text. The argument is placed in
// parentheses, so it must be an expression; callers wrap loops in a function that they call at
// once.
QString tst_UserTemplates::run(const QString& expr) const
{
    return js(QStringLiteral("(function(){ try { var r = (%1); return typeof r + ':' + r; }"
                             " catch (e) { return 'throw:' + e; } })()")
                  .arg(expr))
        .toString();
}

// The homepage has a tab in the same bar, so only tabs whose widget is a KxSubWindow count. The
// list follows the order of the tabs.
QList<KxSubWindow*> tst_UserTemplates::documents() const
{
    QList<KxSubWindow*> list;
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    for (int i = 0; i < bar->count(); ++i) {
        if (auto* doc = qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget()))
            list << doc;
    }
    return list;
}

// Goes from the last tab to the first, because closing one moves those behind it to lower indexes.
// Tabs that hold no document, such as the homepage, stay open.
void tst_UserTemplates::closeDocuments()
{
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    for (int i = bar->count() - 1; i >= 0; --i) {
        if (auto* doc = qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget())) {
            // Some tests type into a document; clearing the flag first keeps that text from
            // counting as unsaved work when the tab closes.
            doc->setModified(false);
            m_window->getMdiArea()->closeTab(bar->subWindowAt(i));
        }
    }
}

// Works on its own copy of the text and replaces every occurrence. The data functions need the
// placeholders because they are written without the real paths; text without one comes back
// unchanged.
QString tst_UserTemplates::expand(QString text) const
{
    return text.replace(QLatin1String("{folder}"), m_folder).replace(QLatin1String("{outside}"), m_outside);
}

// Both events are sent, not posted, so the view has handled them when this returns. The release
// names the left button but reports none as still held. openDocumentDialogBudget() uses this to
// earn one more action.
void tst_UserTemplates::press()
{
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(tab().mainView(), &down);
    QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(tab().mainView(), &up);
}

void tst_UserTemplates::initTestCase()
{
    // From this computer: a secure context, as the user's templates need.
    m_home.setReply("/home.html", KTestServer::Reply::content("<html><body>home</body></html>", "text/html"));
    QVERIFY(m_home.start());
    // The configuration names its section after the language in use, so the address is written
    // under the number the application reports.
    const QByteArray lang = QByteArray::number(KxApplication::instance()->uiLanguageId());
    QVERIFY(hptest::writeFile(QStringLiteral("addins/homepage/config.ini"),
                              "[" + lang + "]\nvrd=" + m_home.base() + "/home.html\n"));
    // The suite's own templates as the build stages them.
    m_included = hptest::appDir() + QStringLiteral("/addins/homepage/templates");
    // A copy, because includedListLeavesOutMistakes() rewrites the list and adds a file; the
    // staged folder itself stays unchanged.
    QVERIFY(copyTree(hptest::stagedAppDir() + QStringLiteral("/addins/homepage/templates"), m_included));
    // copyTree() also succeeds when the source is missing, so this is the check that templates
    // really arrived.
    QVERIFY2(QFileInfo(m_included + QStringLiteral("/included.json")).isFile(), "no staged templates: is HP_APP_STAGE set?");
    QVERIFY2(openLocalStore(), "the plugin's store did not open");

    m_folder = hptest::homeDir() + QStringLiteral("/Templates");
    m_outside = hptest::homeDir() + QStringLiteral("/Documents");
    QVERIFY(hptest::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                              "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n"));
    // GLib keeps the special folders after reading them once. Without this call it could go on
    // answering with what it read before the line above was written.
    g_reload_user_special_dirs_cache();

    m_window = KxApplication::instance()->createMainWindow();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    KHomepage::instance()->showHomepage();
    QVERIFY(tab().mainView());
    // The clock takes over the view here, before init() first asks it to pass quiet time.
    m_clock.drive(tab().mainView());
    // The page loads through the event loop, so this waits until its text is there. The scripts of
    // every later test run in this loaded page.
    QTRY_COMPARE(frame()->toPlainText(), QStringLiteral("home"));
}

// Documents go first, then the homepage tab, and the window that holds them last.
void tst_UserTemplates::cleanupTestCase()
{
    closeDocuments();
    tab().closeWindow();
    delete m_window;
}

// Every row: the Templates folder with a template of each application, the
// newest with the picture the shell drew of it, and the user's own files
// beside it.
void tst_UserTemplates::init()
{
    // Actions spent by the row before would otherwise count against this one: the calls of the
    // page draw on a budget that is full again after quiet time.
    m_clock.passQuietTime();
    QDir(m_folder).removeRecursively();
    QDir(m_outside).removeRecursively();
    // removeUserTemplate() expects an empty trash or the file under its own name. A leftover of
    // the same name from an earlier row would spoil both.
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash")).removeRecursively();
    int age = 0;
    for (const char* name : {"Weekly.vrt", "Budget.sqt", "Work/Talk.pzt", "Minutes.doc"}) {
        const QString path = tpl(QString::fromLatin1(name));
        QVERIFY(hptest::writeFile(path, QByteArray("content of ") + name));
        // The ages are 1, 2, 3 and 4 hours, so Weekly.vrt is the newest and Minutes.doc the
        // oldest. listed() expects the names in just this order, whatever order the folder gives.
        QVERIFY(setModified(path, ++age * 3600));
    }
    QImage page(64, 90, QImage::Format_RGB32);
    page.fill(Qt::darkCyan);
    QString error;
    QVERIFY2(!KxThumbnail::write(tpl(QStringLiteral("Weekly.vrt")), page, &error).isEmpty(), qPrintable(error));
    QVERIFY(hptest::writeFile(m_outside + QStringLiteral("/private.vrd"), "the user's own document"));
    // A link within the folder that leads out of it. Its name looks like any listed document, yet
    // the tests expect it to be neither listed, opened nor moved to the trash.
    QVERIFY(QFile::link(m_outside + QStringLiteral("/private.vrd"), tpl(QStringLiteral("Private.vrd"))));
}

void tst_UserTemplates::cleanup()
{
    // Runs after a failed row too, so the number of documents starts from zero in the next one.
    closeDocuments();
}

void tst_UserTemplates::listed()
{
    const QJsonArray list = jsonArray(js(QStringLiteral("homepageapi.GetUserTemplates(50)")).toString());
    // Newest first, and the link Private.vrd is absent. Talk shows that a subfolder is searched
    // and that its name is no part of the title.
    QCOMPARE(field(list, "name"), (QStringList {"Weekly", "Budget", "Talk", "Minutes"}));
    QCOMPARE(field(list, "app"), (QStringList {"vrd", "sq", "prz", "vrd"}));
    QCOMPARE(field(list, "path"), (QStringList {tpl("Weekly.vrt"), tpl("Budget.sqt"), tpl("Work/Talk.pzt"),
                                                tpl("Minutes.doc")}));
    for (const QJsonValue& v : list) {
        const QJsonObject t = v.toObject();
        // QJsonObject returns its keys sorted, so this compares the exact set: an added or dropped
        // key fails here. It also shows that the picture's key is there even when there is no
        // picture.
        QCOMPARE(QStringList(t.keys()), (QStringList {"app", "modified", "name", "path", "thumbnailData"}));
        // Milliseconds since 1970 are far below 2^53, so the double of JSON holds them exactly.
        QCOMPARE(qint64(t.value(QStringLiteral("modified")).toDouble()),
                 QFileInfo(t.value(QStringLiteral("path")).toString()).lastModified().toMSecsSinceEpoch());
    }
    const QString data = list.at(0).toObject().value(QStringLiteral("thumbnailData")).toString();
    QCOMPARE(data.section(QLatin1Char(','), 0, 0), QStringLiteral("data:image/png;base64"));
    // Base64 contains no comma, so everything after the first one is the picture. Decoded, it must
    // equal the stored thumbnail byte for byte.
    QCOMPARE(QByteArray::fromBase64(data.section(QLatin1Char(','), 1).toLatin1()),
             hptest::readFile(KxThumbnail::largeThumbnailPath(tpl(QStringLiteral("Weekly.vrt")))));
    // init() draws a picture for Weekly.vrt alone, so Budget has an empty string here.
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("thumbnailData")).toString(), QString());
    QCOMPARE(run(QStringLiteral("homepageapi.GetUserTemplateFolder()")), QStringLiteral("string:") + m_folder);
    // The page's own reading agrees.
    QCOMPARE(run(QStringLiteral("JSON.parse(homepageapi.GetUserTemplates(50)).length")), QStringLiteral("number:4"));
}

// The counts are script source: "2" passes a number and "'2'" a string, and both must give two
// entries. A count above the four templates gives all four.
void tst_UserTemplates::count_data()
{
    QTest::addColumn<QString>("count"); // script value
    QTest::addColumn<int>("size");
    QTest::newRow("two") << "2" << 2;
    QTest::newRow("text-two") << "'2'" << 2;
    QTest::newRow("more-than-there") << "1e9" << 4;
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("negative") << "-1" << 0;
    QTest::newRow("not-a-number") << "'all'" << 0;
    QTest::newRow("undefined") << "undefined" << 0;
}

void tst_UserTemplates::count()
{
    QFETCH(QString, count);
    QFETCH(int, size);
    const QString text = js(QStringLiteral("homepageapi.GetUserTemplates(%1)").arg(count)).toString();
    // The exact text is checked for the empty case, so that null or an error cannot pass for an
    // empty list.
    if (size == 0)
        QCOMPARE(text, QStringLiteral("[]"));
    QCOMPARE(jsonArray(text).size(), size);
}

// A desktop without a Templates folder, or one naming the home folder: no
// templates, and nothing of the home folder.
void tst_UserTemplates::noFolder()
{
    HP_RUN_IN_CHILD(QProcessEnvironment());
    QVERIFY(hptest::writeFile(hptest::homeDir() + QStringLiteral("/letter.vrt"), "in the home folder"));
    // Naming the home folder itself is how a desktop switches off one of these special folders, so
    // it must be read as having none.
    QVERIFY(hptest::writeFile(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs"),
                              "XDG_TEMPLATES_DIR=\"$HOME/\"\n"));
    g_reload_user_special_dirs_cache();
    QCOMPARE(run(QStringLiteral("homepageapi.GetUserTemplates(50)")), QStringLiteral("string:[]"));
    QCOMPARE(run(QStringLiteral("homepageapi.GetUserTemplateFolder()")), QStringLiteral("string:"));
    // The file exists and has the suffix of a template, so the refusal can only come from the lack
    // of a folder.
    QCOMPARE(run(QStringLiteral("homepageapi.NewFromUserTemplate(%1)")
                     .arg(hptest::scriptLiteral(hptest::homeDir() + QStringLiteral("/letter.vrt")))),
             QStringLiteral("boolean:false"));
    QCOMPARE(documents().size(), 0);
}

// The quotes belong to the script value, so the last two rows pass a number and null instead of
// strings. The refused paths differ in kind: a link leading out, a file elsewhere, a relative path
// and a file address.
void tst_UserTemplates::newFromUserTemplate_data()
{
    QTest::addColumn<QString>("path"); // script value
    QTest::addColumn<bool>("opens");
    QTest::newRow("listed") << "'{folder}/Weekly.vrt'" << true;
    QTest::newRow("document-type") << "'{folder}/Minutes.doc'" << true;
    QTest::newRow("one-level-down") << "'{folder}/Work/Talk.pzt'" << true;
    QTest::newRow("dots-resolved-by-name") << "'{folder}/Work/../Weekly.vrt'" << true;
    QTest::newRow("link-outside") << "'{folder}/Private.vrd'" << false;
    QTest::newRow("unlisted") << "'{outside}/private.vrd'" << false;
    QTest::newRow("relative") << "'Templates/Weekly.vrt'" << false;
    QTest::newRow("file-address") << "'file://{folder}/Weekly.vrt'" << false;
    QTest::newRow("number") << "5" << false;
    QTest::newRow("null") << "null" << false;
}

// A new untitled document from the template; the template stays as it was.
void tst_UserTemplates::newFromUserTemplate()
{
    QFETCH(QString, path);
    QFETCH(bool, opens);
    path = expand(path);
    // Takes off the two quotes and resolves the dots: '{folder}/Work/../Weekly.vrt' becomes
    // {folder}/Weekly.vrt, which templatePath() must report below. For 5 and null the rest names
    // no file, so the content read is empty and the later comparison is skipped.
    const QString file = QDir::cleanPath(path.mid(1, path.size() - 2));
    const QByteArray before = hptest::readFile(file);
    QCOMPARE(run(QStringLiteral("homepageapi.NewFromUserTemplate(%1)").arg(path)),
             opens ? QStringLiteral("boolean:true") : QStringLiteral("boolean:false"));
    QCOMPARE(documents().size(), opens ? 1 : 0);
    if (opens) {
        KxSubWindow* doc = documents().constFirst();
        QCOMPARE(doc->filePath(), QString());
        QCOMPARE(doc->templatePath(), file);
        QVERIFY2(doc->displayedText().startsWith(QLatin1String("content of")), qPrintable(doc->displayedText()));
        // Typing and saving under another name shows that changes go to the new file; the
        // comparison below then proves the template unchanged.
        QTest::keyClicks(doc->findChild<QTextEdit*>(), QStringLiteral("typed "));
        QString error;
        QVERIFY2(m_window->saveDocumentAs(doc, m_outside + QStringLiteral("/saved.vrd"), &error), qPrintable(error));
    }
    if (!before.isEmpty())
        QCOMPARE(hptest::readFile(file), before);
    // This is the file that Private.vrd points to, so writing through the link would show here.
    QCOMPARE(hptest::readFile(m_outside + QStringLiteral("/private.vrd")), QByteArray("the user's own document"));
}

void tst_UserTemplates::removeUserTemplate_data()
{
    QTest::addColumn<QString>("path");     // script value
    QTest::addColumn<QString>("original"); // below the folder; empty: nothing moves
    QTest::newRow("listed") << "'{folder}/Budget.sqt'" << "Budget.sqt";
    QTest::newRow("one-level-down") << "'{folder}/Work/Talk.pzt'" << "Work/Talk.pzt";
    QTest::newRow("link-outside") << "'{folder}/Private.vrd'" << "";
    QTest::newRow("unlisted") << "'{outside}/private.vrd'" << "";
    QTest::newRow("relative") << "'Budget.sqt'" << "";
    // Turned into text, an array of one string equals that string, so this path would match if the
    // argument were converted. It must be refused for its type.
    QTest::newRow("array") << "['{folder}/Budget.sqt']" << "";
}

// Into the desktop's trash, never deleted; nothing else moves.
void tst_UserTemplates::removeUserTemplate()
{
    QFETCH(QString, path);
    QFETCH(QString, original);
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    // init() leaves four templates to list, so a row that moves one goes from 4 to 3 and a refused
    // one stays at 4.
    const int before = jsonArray(js(QStringLiteral("homepageapi.GetUserTemplates(50)")).toString()).size();
    QCOMPARE(run(QStringLiteral("homepageapi.RemoveUserTemplate(%1)").arg(expand(path))),
             original.isEmpty() ? QStringLiteral("boolean:false") : QStringLiteral("boolean:true"));
    const int after = jsonArray(js(QStringLiteral("homepageapi.GetUserTemplates(50)")).toString()).size();
    QCOMPARE(after, original.isEmpty() ? before : before - 1);
    if (original.isEmpty()) {
        // Holds as well when the trash folder was never created, since a missing folder counts as
        // empty.
        QVERIFY(QDir(trash + QStringLiteral("/files")).isEmpty());
    } else {
        // The trash keeps a file under its last name only: Work/Talk.pzt becomes files/Talk.pzt
        // with info/Talk.pzt.trashinfo beside it. The content still names the whole path, as
        // init() wrote it.
        const QString name = QFileInfo(original).fileName();
        QVERIFY(!QFileInfo::exists(tpl(original)));
        QCOMPARE(hptest::readFile(trash + QStringLiteral("/files/") + name), "content of " + original.toUtf8());
        QVERIFY(QFileInfo(trash + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo")).isFile());
    }
    QCOMPARE(hptest::readFile(m_outside + QStringLiteral("/private.vrd")), QByteArray("the user's own document"));
}

// The suite's own templates, from the build's staged folder: at least three
// for each application, each with a preview and a title in every language.
void tst_UserTemplates::includedListed()
{
    const QJsonArray list = jsonArray(js(QStringLiteral("homepageapi.GetIncludedTemplates()")).toString());
    // A QMap, so that its keys come out sorted for the comparison with the three applications
    // below.
    QMap<QString, int> perApp;
    for (const QJsonValue& v : list) {
        const QJsonObject t = v.toObject();
        const QString id = t.value(QStringLiteral("id")).toString();
        const QString app = t.value(QStringLiteral("app")).toString();
        ++perApp[app];
        for (const char* lang : {"en", "zh", "ja"})
            QVERIFY2(!t.value(QStringLiteral("titles")).toObject().value(QLatin1String(lang)).toString().isEmpty(),
                     qPrintable(id + QLatin1Char(' ') + QLatin1String(lang)));
        const QString preview = t.value(QStringLiteral("previewData")).toString();
        QVERIFY2(preview.startsWith(QLatin1String("data:image/svg+xml;base64,")), qPrintable(id));
        // The decoded picture must begin with the svg element itself; an XML declaration in front
        // of it would fail.
        QVERIFY2(QByteArray::fromBase64(preview.section(QLatin1Char(','), 1).toLatin1()).startsWith("<svg"), qPrintable(id));
        const QString suffix = QFileInfo(t.value(QStringLiteral("file")).toString()).suffix();
        // Application and suffix are checked as a pair, since each suffix alone could be valid but
        // belong to another application.
        QVERIFY2((QStringList {"vrd:vrt", "sq:sqt", "prz:pzt"}).contains(app + QLatin1Char(':') + suffix),
                 qPrintable(id + QLatin1Char(' ') + suffix));
    }
    QCOMPARE(perApp.keys(), (QStringList {"prz", "sq", "vrd"}));
    for (int n : perApp)
        QVERIFY2(n >= 3, qPrintable(QString::number(n)));
}

// They open as new documents, as downloaded ones do, and are never written.
void tst_UserTemplates::includedOpenAsUntitled()
{
    const QString file = m_included + QStringLiteral("/vrd/letter.vrt");
    const QByteArray before = hptest::readFile(file);
    QVERIFY(!before.isEmpty());
    QCOMPARE(run(QStringLiteral("homepageapi.OpenIncludedTemplate('letter')")), QStringLiteral("boolean:true"));
    // The second call must open another document, not bring the first one forward; hence the two
    // documents expected below.
    QCOMPARE(run(QStringLiteral("homepageapi.OpenIncludedTemplate('letter')")), QStringLiteral("boolean:true"));
    const QList<KxSubWindow*> docs = documents();
    QCOMPARE(docs.size(), 2);
    for (KxSubWindow* doc : docs) {
        QCOMPARE(doc->filePath(), QString());
        QCOMPARE(doc->templatePath(), file);
        QVERIFY(doc->canSave());
        QCOMPARE(doc->contentKind(), QStringLiteral("html"));
    }
    QTest::keyClicks(docs.first()->findChild<QTextEdit*>(), QStringLiteral("Dear Ann, "));
    QString error;
    QVERIFY2(m_window->saveDocumentAs(docs.first(), m_outside + QStringLiteral("/to ann.vrd"), &error), qPrintable(error));
    QCOMPARE(hptest::readFile(file), before);
}

// Only an exact id opens a template. The second row is the path of a real template and the third
// differs from a real id in its capital letter alone.
void tst_UserTemplates::includedRefused_data()
{
    QTest::addColumn<QString>("id"); // script value
    QTest::newRow("unknown") << "'no-such'";
    QTest::newRow("a-path") << "'vrd/letter.vrt'";
    QTest::newRow("letter-case") << "'Letter'";
    QTest::newRow("number") << "1";
    QTest::newRow("undefined") << "undefined";
}

void tst_UserTemplates::includedRefused()
{
    QFETCH(QString, id);
    QCOMPARE(run(QStringLiteral("homepageapi.OpenIncludedTemplate(%1)").arg(id)), QStringLiteral("boolean:false"));
    QCOMPARE(documents().size(), 0);
}

// What a changed list gets wrong is left out; the rest still shows.
void tst_UserTemplates::includedListLeavesOutMistakes()
{
    const QString list = m_included + QStringLiteral("/included.json");
    // Read before the list is overwritten, since it is put back from this copy.
    const QByteArray shipped = hptest::readFile(list);
    // With its tags the picture has 71691 bytes, meant to be over the limit for previews.
    QVERIFY(hptest::writeFile(m_included + QStringLiteral("/big.svg"), "<svg>" + QByteArray(70 * 1024, ' ') + "</svg>"));
    QVERIFY(hptest::writeFile(list, R"({"templates": [
        {"id": "outside", "app": "vrd", "file": "../../../../home/x.vrt", "titles": {"en": "x"}},
        {"id": "absolute", "app": "vrd", "file": "/etc/passwd", "titles": {"en": "x"}},
        {"id": "not-a-template", "app": "vrd", "file": "previews/letter.svg", "titles": {"en": "x"}},
        {"id": "other-application", "app": "sq", "file": "vrd/letter.vrt", "titles": {"en": "x"}},
        {"id": "missing", "app": "vrd", "file": "vrd/gone.vrt", "titles": {"en": "x"}},
        {"id": "../bad id", "app": "vrd", "file": "vrd/cv.vrt", "titles": {"en": "x"}},
        {"id": "big-preview", "app": "vrd", "file": "vrd/report.vrt", "preview": "big.svg", "titles": {"en": "Report"}},
        {"id": "cv", "app": "vrd", "file": "vrd/cv.vrt", "preview": "previews/cv.svg", "wdid": "1003", "titles": {"en": "CV"}}
    ]})"));
    // One warning for each of the first six entries. They must be announced before the call, and
    // Qt Test fails the test if one of them does not come.
    for (int i = 0; i < 6; ++i)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^(left out|an included template is missing)")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^the preview is too large")));
    const QJsonArray answer = jsonArray(js(QStringLiteral("homepageapi.GetIncludedTemplates()")).toString());
    // Restored before any comparison, because a failing QCOMPARE leaves the function at once and
    // later tests would meet the changed list.
    QVERIFY(hptest::writeFile(list, shipped));
    // The entry with the large preview stays and loses just its picture, while the six faulty ones
    // are gone.
    QCOMPARE(field(answer, "id"), (QStringList {"big-preview", "cv"}));
    QCOMPARE(field(answer, "previewData").at(0), QString());
    QCOMPARE(field(answer, "wdid"), (QStringList {"", "1003"}));
    // The page gets the last part of the name only: "vrd/report.vrt" becomes "report.vrt".
    QCOMPARE(field(answer, "file"), (QStringList {"report.vrt", "cv.vrt"}));
}

// The shell's own dialog, filtered to the suite's types; what is chosen opens.
void tst_UserTemplates::openDocumentDialog()
{
    QVERIFY(hptest::writeFile(m_outside + QStringLiteral("/letter.vrd"), "a letter"));
    QStringList filters;
    // Set up before the call, because the script does not return until the dialog has been
    // answered. Any other modal window is closed, so the test fails instead of waiting forever.
    hptest::answerNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        filters = dialog->nameFilters();
        // The line edit has this object name in Qt's own file dialog; a native dialog would not
        // offer it.
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(m_outside + QStringLiteral("/letter.vrd"));
        // accept() is protected in QFileDialog, so it is called by name as a slot.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QCOMPARE(run(QStringLiteral("homepageapi.OpenDocumentDialog()")), QStringLiteral("boolean:true"));
    QVERIFY2(filters.size() > 2 && filters.first().contains(QLatin1String("*.pzt"))
                 && filters.last().contains(QLatin1String("(*)")),
             qPrintable(filters.join(QLatin1String(" | "))));
    QCOMPARE(documents().size(), 1);
    QCOMPARE(documents().first()->filePath(), m_outside + QStringLiteral("/letter.vrd"));

    // Closed without a choice, the call must return false and leave the one document from above as
    // it is.
    hptest::answerNextModal([](QWidget* w) { w->close(); });
    QCOMPARE(run(QStringLiteral("homepageapi.OpenDocumentDialog()")), QStringLiteral("boolean:false"));
    QCOMPARE(documents().size(), 1);
}

// A page that loops gets no more dialogs than any other action.
void tst_UserTemplates::openDocumentDialogBudget()
{
    int dialogs = 0;
    // While a dialog is open its own event loop runs, so the timer can count and reject it there.
    // Without it the first dialog would block the script for good.
    QTimer answerer;
    connect(&answerer, &QTimer::timeout, [&dialogs] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->reject();
        }
    });
    answerer.start(10);
    // Twenty calls within one script, without any press between them. The loop shows the limit
    // only while KActionBudget::WindowActions is below twenty.
    QCOMPARE(run(QStringLiteral("(function () { for (var i = 0; i < 20; i++) homepageapi.OpenDocumentDialog();"
                                " return 0; })()")),
             QStringLiteral("number:0"));
    QCOMPARE(dialogs, KActionBudget::WindowActions);
    // A press by the user allows one more dialog, not a new full budget: the next call shows one
    // and the call after it none.
    press();
    run(QStringLiteral("homepageapi.OpenDocumentDialog()"));
    QCOMPARE(dialogs, KActionBudget::WindowActions + 1);
    run(QStringLiteral("homepageapi.OpenDocumentDialog()"));
    QCOMPARE(dialogs, KActionBudget::WindowActions + 1);

    // The user's templates draw on the same budget.
    m_clock.passQuietTime();
    QCOMPARE(run(QStringLiteral("(function () { var n = 0; for (var i = 0; i < 20; i++)"
                                " if (homepageapi.NewFromUserTemplate(%1)) n++; return n; })()")
                     .arg(hptest::scriptLiteral(tpl(QStringLiteral("Weekly.vrt"))))),
             QStringLiteral("number:%1").arg(KActionBudget::WindowActions));
    m_clock.passQuietTime();
    // A refused path draws nothing.
    run(QStringLiteral("(function () { for (var i = 0; i < 20; i++) homepageapi.RemoveUserTemplate('/etc/hosts'); })()"));
    // After twenty refused calls this one still works, which it could not if refusals were
    // counted.
    QCOMPARE(run(QStringLiteral("homepageapi.RemoveUserTemplate(%1)").arg(hptest::scriptLiteral(tpl(QStringLiteral("Budget.sqt"))))),
             QStringLiteral("boolean:true"));
}

// An address starting with a placeholder is a local file, others are used as they are. Each
// refused text is the dropped item, a colon and the reason, as the message must show it; the last
// row mixes one that opens with one that does not.
void tst_UserTemplates::drops_data()
{
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<int>("opened");
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("file") << QStringList {"{outside}/letter.vrd"} << 1 << QStringList();
    QTest::newRow("template") << QStringList {"{folder}/Weekly.vrt"} << 1 << QStringList();
    QTest::newRow("folder") << QStringList {"{outside}"} << 0 << QStringList {"{outside}: a folder"};
    QTest::newRow("pipe") << QStringList {"{outside}/pipe.vrd"} << 0 << QStringList {"{outside}/pipe.vrd: not a document"};
    QTest::newRow("no-permission") << QStringList {"{outside}/locked.vrd"} << 0
                                   << QStringList {"{outside}/locked.vrd: you may not read it"};
    QTest::newRow("web-address") << QStringList {"https://example.org/letter.vrd"} << 0
                                 << QStringList {"https://example.org/letter.vrd: not a file on this computer"};
    QTest::newRow("file-and-folder") << QStringList {"{outside}/letter.vrd", "{outside}"} << 1
                                     << QStringList {"{outside}: a folder"};
}

// Dropped onto the homepage: the view refuses drops as a web page, the tab
// opens what it can and lists the rest in a message that does not block.
void tst_UserTemplates::drops()
{
    QFETCH(QStringList, urls);
    QFETCH(int, opened);
    QFETCH(QStringList, refused);
    QVERIFY(hptest::writeFile(m_outside + QStringLiteral("/letter.vrd"), "a letter"));
    QVERIFY(hptest::writeFile(m_outside + QStringLiteral("/locked.vrd"), "locked"));
    QVERIFY(QFile::setPermissions(m_outside + QStringLiteral("/locked.vrd"), QFileDevice::Permissions()));
    // Permissions do not stop root, so the file would open and the row would prove nothing.
    if (QTest::currentDataTag() == QByteArray("no-permission") && ::geteuid() == 0)
        QSKIP("root reads a file without permissions");
    // Opening a pipe for reading waits for a writer, so a drop that tried it would hang here.
    // mkfifo() fails if the name exists, which is why init() must have removed the folder.
    QCOMPARE(::mkfifo(QFile::encodeName(m_outside + QStringLiteral("/pipe.vrd")).constData(), 0600), 0);
    QList<QUrl> list;
    for (const QString& u : urls)
        list << (u.startsWith(QLatin1Char('{')) ? QUrl::fromLocalFile(expand(u)) : QUrl(u));
    QMimeData data;
    data.setUrls(list);
    const QString before = frame()->url().toString();

    KWebView* view = tab().mainView();
    QVERIFY(!view->acceptDrops());
    const QPoint at = view->rect().center();
    // Sent straight to the view, which turns drops down itself, so acceptance here means that
    // something else took the event. The events only point to the data, which must therefore
    // outlive both.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &drop);
    QVERIFY(drop.isAccepted());

    QCOMPARE(documents().size(), opened);
    // The homepage stays as it was.
    QCOMPARE(frame()->url().toString(), before);
    // The box is found by its name under the window, which outlives the row. In rows without
    // refusals there must be none, or at least none visible.
    auto* message = m_window->findChild<QMessageBox*>(QStringLiteral("dropRefusals"));
    QCOMPARE(message && message->isVisible(), !refused.isEmpty());
    if (message) {
        for (const QString& text : refused)
            QVERIFY2(message->informativeText().contains(expand(text)), qPrintable(message->informativeText()));
        QVERIFY(!QApplication::activeModalWidget());
        message->close();
        // Lets a deletion scheduled by closing happen now; it would otherwise wait for the event
        // loop, and the next row could find this old box.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

HP_TEST_MAIN(tst_UserTemplates)
#include "tst_usertemplates.moc"
