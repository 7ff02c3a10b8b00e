/*
 * Exercises the user's own templates from end to end: which folder counts as theirs, what is
 * listed and found there, moving one to the trash, opening one as a new document, saving a
 * document as one, and opening files by drop or dialog. init() gives each test row its own folders
 * and points the desktop's user-dirs.dirs at them, so the folder setting, the settings store and
 * the window are shared only within a row. Modal dialogs are answered by handlers that must be set
 * up before the call that opens them; the texts they show are kept in m_shown for the checks.
 */
#include "hptest.h"
#include "kwritefault.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxsubwindow.h"
#include "tav/kxthumbnail.h"
#include "tav/kxusertemplates.h"

#include <glib.h>

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

#include <sys/stat.h>

namespace {

// The data rows use placeholders because the actual folders are known only at run time. The string
// is taken by value, as replace() changes it in place.
QString homeRelative(QString text)
{
    return text.replace(QLatin1String("{home}"), hptest::homeDir()).replace(QLatin1String("{root}"), hptest::rootDir());
}

// The desktop's user-dirs.dirs with this line (none for an empty one), read again.
void nameTemplatesFolder(const QString& line)
{
    const QString file = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/user-dirs.dirs");
    // Removed first, so that a null line leaves no file at all instead of the one from the row
    // before.
    QFile::remove(file);
    if (!line.isNull())
        hptest::writeFile(file, "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n" + line.toUtf8() + '\n');
    // GLib reads user-dirs.dirs once and remembers the result; without this call the new line
    // would go unnoticed.
    g_reload_user_special_dirs_cache();
}

// Sets the time back by secsAgo, so a larger number means an older file. ReadWrite gives the open
// handle that setFileTime() needs without truncating the content, as WriteOnly would.
bool setModified(const QString& path, qint64 secsAgo)
{
    QFile file(path);
    return file.open(QIODevice::ReadWrite)
           && file.setFileTime(QDateTime::currentDateTime().addSecs(-secsAgo), QFileDevice::FileModificationTime);
}

// Makes lists comparable by short names that still show the subfolder, such as "Work/minutes.dot".
QStringList relativePaths(const QList<KxUserTemplate>& list, const QString& folder)
{
    QStringList paths;
    for (const KxUserTemplate& t : list)
        paths << QDir(folder).relativeFilePath(t.path);
    return paths;
}

// Accepts a null document, so a result can be passed straight in; null also comes back when the
// document has no text editor inside.
QTextEdit* editorOf(KxSubWindow* doc)
{
    return doc ? doc->findChild<QTextEdit*>() : nullptr;
}

// Deletions asked for with deleteLater() are sent explicitly, because processEvents() alone would
// leave them waiting.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

// The user's own templates in the desktop's Templates folder: which folder,
// what is listed, the trash, Save as Template, and files dropped on a window.
class tst_TavUserTemplates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void folder_data();
    void folder();
    void listed();
    void newestFirstAndBounded();
    void find_data();
    void find();
    void moveToTrash();
    void opensAsNewDocument_data();
    void opensAsNewDocument();
    void saveAsTemplate_data();
    void saveAsTemplate();
    void saveAsTemplateNameTaken_data();
    void saveAsTemplateNameTaken();
    void saveAsTemplateRefused_data();
    void saveAsTemplateRefused();
    void saveAsTemplateFailureKeepsOld_data();
    void saveAsTemplateFailureKeepsOld();
    void drops_data();
    void drops();
    void openDialogFilters();

private:
    // A file below the Templates folder of the row.
    QString tpl(const QString& name) const { return m_folder + QLatin1Char('/') + name; }
    // A file next to the Templates folder and not in it: it exists and can be read, yet must never
    // be treated as one of the user's templates.
    QString outside(const QString& name) const { return m_outside + QLatin1Char('/') + name; }
    // Null if the window has no action of that object name, so saveAsTemplate() checks it before
    // use.
    QAction* saveTemplateAction() const
    {
        return m_window->findChild<QAction*>(QStringLiteral("SaveAsTemplate"));
    }
    // Answers the modal dialogs that come, in turn, with the answers given:
    // a name for the name dialog, "replace" or "other" for the question,
    // "ok" for a message; every text shown goes into m_shown.
    void answer(const QStringList& answers);

    // Becomes null if the window is destroyed early, so cleanup() can test and delete it either
    // way.
    QPointer<KxMainWindow> m_window;
    // Only the path: init() does not create the folder, because saveAsTemplate() checks that
    // saving does. Tests that need files there create it by writing them.
    QString m_folder;
    QString m_outside;
    // In the order the dialogs appeared, so the index tells which one spoke: with {"Weekly",
    // "replace"}, text 0 is the name prompt and text 1 the question.
    QStringList m_shown;
};

void tst_TavUserTemplates::init()
{
    KxCommonSettings().clear();
    // Each row works below a folder of its own, for example "rows/find-listed"; a function without
    // data rows has an empty tag and gets "rows/listed-". Files of one row can therefore not turn
    // up in another's list.
    const QString row = hptest::rootDir() + QStringLiteral("/rows/") + QString::fromLatin1(QTest::currentTestFunction())
                        + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
    m_folder = row + QStringLiteral("/Templates");
    m_outside = row + QStringLiteral("/outside");
    QVERIFY(QDir().mkpath(m_outside));
    // GLib keeps a folder once named for the process: rows that name none run alone.
    if (qstrcmp(QTest::currentTestFunction(), "folder") != 0)
        nameTemplatesFolder(QStringLiteral("XDG_TEMPLATES_DIR=\"%1\"").arg(m_folder));
    m_shown.clear();
    m_window = new KxMainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QApplication::setActiveWindow(m_window);
}

void tst_TavUserTemplates::cleanup()
{
    if (m_window) {
        // Documents with typed text are marked unmodified, so the window has no unsaved changes to
        // deal with while it is being deleted.
        for (KxSubWindow* doc : m_window->findChildren<KxSubWindow*>())
            doc->setModified(false);
    }
    delete m_window.data();
    flushDeletes();
}

// Answers a chain of dialogs by calling itself: each handler takes the first answer and hands the
// rest to a new handler. An empty list ends the chain, so a dialog beyond the expected ones gets
// no answer from here.
void tst_TavUserTemplates::answer(const QStringList& answers)
{
    if (answers.isEmpty())
        return;
    hptest::answerNextModal([this, answers](QWidget* w) {
        const QString reply = answers.constFirst();
        // The next handler is set up before this dialog is answered, since accepting it or
        // clicking a button can bring up the following dialog straight away.
        answer(answers.mid(1));
        if (auto* input = qobject_cast<QInputDialog*>(w)) {
            m_shown << input->labelText();
            if (reply == QLatin1String("cancel")) {
                input->reject();
            } else {
                input->setTextValue(reply);
                input->accept();
            }
        } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
            m_shown << box->text();
            for (QAbstractButton* b : box->buttons()) {
                // Mnemonics are removed before comparing, as a button may be labelled "&Replace".
                // For "other", a label that begins with "Choose" is enough.
                const QString text = b->text().remove(QLatin1Char('&'));
                if ((reply == QLatin1String("replace") && text == QLatin1String("Replace"))
                    || (reply == QLatin1String("other") && text.startsWith(QLatin1String("Choose")))) {
                    b->click();
                    return;
                }
            }
            // Reached for "ok" and for any reply that matches no button: the box is closed without
            // pressing one.
            box->close();
        } else {
            // A dialog of another kind leaves its class name among the texts, so the checks on
            // m_shown fail with a hint of what appeared.
            m_shown << QString::fromLatin1(w->metaObject()->className());
            w->close();
        }
    });
}

void tst_TavUserTemplates::folder_data()
{
    QTest::addColumn<QString>("line"); // of user-dirs.dirs; null: no such file
    QTest::addColumn<QString>("link"); // {root}/… made a link to this first
    QTest::addColumn<QString>("folder");

    QTest::newRow("below-home") << "XDG_TEMPLATES_DIR=\"$HOME/Templates\"" << "" << "{home}/Templates";
    // The slash at the end of the line must not appear in the folder that is returned.
    QTest::newRow("absolute") << "XDG_TEMPLATES_DIR=\"{root}/shared/tpl/\"" << "" << "{root}/shared/tpl";
    QTest::newRow("no-file") << QString() << "" << "";
    QTest::newRow("not-named") << "XDG_MUSIC_DIR=\"$HOME/Music\"" << "" << "";
    // What xdg-user-dirs writes for a folder that is missing.
    QTest::newRow("home-itself") << "XDG_TEMPLATES_DIR=\"$HOME/\"" << "" << "";
    // This row and the next spell the home folder in other ways, and the two after them name
    // places outside it that are far too wide. None may count as a Templates folder, or everything
    // in them could be listed.
    QTest::newRow("home-spelled-out") << "XDG_TEMPLATES_DIR=\"{home}\"" << "" << "";
    QTest::newRow("home-with-dots") << "XDG_TEMPLATES_DIR=\"$HOME/Templates/..\"" << "" << "";
    QTest::newRow("root") << "XDG_TEMPLATES_DIR=\"/\"" << "" << "";
    QTest::newRow("above-home") << "XDG_TEMPLATES_DIR=\"{root}\"" << "" << "";
    // The path itself looks harmless; only following the link shows that it leads to the home
    // folder, so comparing spellings is not enough.
    QTest::newRow("link-to-home") << "XDG_TEMPLATES_DIR=\"{root}/alias\"" << "{home}" << "";
}

void tst_TavUserTemplates::folder()
{
    QFETCH(QString, line);
    QFETCH(QString, link);
    QFETCH(QString, folder);
    HP_RUN_IN_CHILD(QProcessEnvironment());
    if (!link.isEmpty())
        QVERIFY(QFile::link(homeRelative(link), hptest::rootDir() + QStringLiteral("/alias")));
    nameTemplatesFolder(line.isNull() ? line : homeRelative(line));
    // folder() gives the path whether or not the folder exists; makeFolder() gives the same path
    // and must also have created it, as the else branch checks.
    QCOMPARE(KxUserTemplates::folder(), homeRelative(folder));
    QString error;
    const QString made = KxUserTemplates::makeFolder(&error);
    QCOMPARE(made, homeRelative(folder));
    // No usable folder: the error has to name the file where the user can set one.
    if (folder.isEmpty()) {
        QVERIFY2(error.contains(QLatin1String("user-dirs.dirs")), qPrintable(error));
        // Nothing of the home folder is ever listed.
        QVERIFY(hptest::writeFile(hptest::homeDir() + QStringLiteral("/letter.vrt"), "in the home folder"));
        QCOMPARE(KxUserTemplates::list().size(), 0);
        QVERIFY(!KxUserTemplates::isInFolder(hptest::homeDir() + QStringLiteral("/letter.vrt")));
        // Removed again because saveAsTemplateRefused() expects to find no *.vrt file in the home
        // folder.
        QFile::remove(hptest::homeDir() + QStringLiteral("/letter.vrt"));
    } else {
        QVERIFY(QFileInfo(made).isDir());
    }
    QFile::remove(hptest::rootDir() + QStringLiteral("/alias"));
}

void tst_TavUserTemplates::listed()
{
    QStringList expected;
    // One of each type the suite opens, templates and documents, in any letter case.
    const QStringList names {"Letter.vrt", "memo.dot", "Budget.sqt", "plan.xlt", "Deck.pzt", "talk.pot",
                             "report.vrd", "old.doc", "sheet.sq", "LEDGER.XLS", "slides.pzd", "show.ppt"};
    // Each file is made one minute older than the one before: Letter.vrt 60 seconds, memo.dot 120,
    // up to show.ppt at 720 and Work/minutes.dot at 780. The order of writing is thus the expected
    // order, newest first.
    int age = 0;
    for (const QString& name : names) {
        QVERIFY(hptest::writeFile(tpl(name), name.toUtf8()));
        QVERIFY(setModified(tpl(name), ++age * 60));
        expected << name;
    }
    QVERIFY(hptest::writeFile(tpl(QStringLiteral("Work/minutes.dot")), "one level down"));
    QVERIFY(setModified(tpl(QStringLiteral("Work/minutes.dot")), ++age * 60));
    expected << QStringLiteral("Work/minutes.dot");
    // A link whose target is itself inside the Templates folder counts as a template of its own,
    // under the link's name.
    QVERIFY(QFile::link(tpl(QStringLiteral("Letter.vrt")), tpl(QStringLiteral("Same letter.vrt"))));

    // Not templates of the suite, or not the user's templates to list.
    QVERIFY(hptest::writeFile(tpl(QStringLiteral("notes.txt")), "text"));
    QVERIFY(hptest::writeFile(tpl(QStringLiteral(".hidden.vrt")), "hidden"));
    QVERIFY(hptest::writeFile(tpl(QStringLiteral("Work/Deeper/deep.vrt")), "two levels down"));
    QVERIFY(hptest::writeFile(tpl(QStringLiteral(".cache/cached.vrt")), "in a hidden folder"));
    // From here on the names have a suffix of the suite but something else rules them out: a
    // folder, links that lead outside the Templates folder or to nothing, and a pipe.
    QVERIFY(QDir().mkpath(tpl(QStringLiteral("folder.vrt"))));
    QVERIFY(hptest::writeFile(outside(QStringLiteral("private.vrd")), "the user's own document"));
    QVERIFY(hptest::writeFile(outside(QStringLiteral("inner/kept.vrt")), "in a folder outside"));
    QVERIFY(QFile::link(outside(QStringLiteral("private.vrd")), tpl(QStringLiteral("private.vrd"))));
    // A linked folder must not be entered, although the kept.vrt inside it would pass by its name.
    QVERIFY(QFile::link(outside(QStringLiteral("inner")), tpl(QStringLiteral("Linked"))));
    QVERIFY(QFile::link(tpl(QStringLiteral("gone.vrt")), tpl(QStringLiteral("dangling.vrt"))));
    QVERIFY(QFile::link(QStringLiteral("/etc/hostname"), tpl(QStringLiteral("system.vrt"))));
    QCOMPARE(::mkfifo(QFile::encodeName(tpl(QStringLiteral("pipe.vrt"))).constData(), 0600), 0);

    const QList<KxUserTemplate> list = KxUserTemplates::list();
    // The link has its target's time, the newest.
    expected.insert(1, QStringLiteral("Same letter.vrt"));
    QCOMPARE(relativePaths(list, m_folder), expected);
    QCOMPARE(list.at(0).name, QStringLiteral("Letter"));
    QCOMPARE(list.at(0).app, QStringLiteral("vrd"));
    // The inserted link moved everything after Letter.vrt by one, so LEDGER.XLS, tenth in the
    // names above, stands at index 10 and show.ppt at 12. The upper-case suffix must still be
    // recognised as a spreadsheet.
    QCOMPARE(list.at(10).name, QStringLiteral("LEDGER"));
    QCOMPARE(list.at(10).app, QStringLiteral("sq"));
    QCOMPARE(list.at(12).app, QStringLiteral("prz"));
    QCOMPARE(list.at(0).modified, QFileInfo(tpl(QStringLiteral("Letter.vrt"))).lastModified());
    // Listing reads nothing and changes nothing.
    QCOMPARE(hptest::readFile(outside(QStringLiteral("private.vrd"))), QByteArray("the user's own document"));
}

void tst_TavUserTemplates::newestFirstAndBounded()
{
    // File t000 is made 150 seconds old and t149 one second old, so higher numbers are newer; the
    // three digits keep the names readable in order.
    for (int i = 0; i < 150; ++i) {
        const QString path = tpl(QStringLiteral("t%1.vrt").arg(i, 3, 10, QLatin1Char('0')));
        QVERIFY(hptest::writeFile(path, "t"));
        QVERIFY(setModified(path, 150 - i));
    }
    QCOMPARE(relativePaths(KxUserTemplates::list(3), m_folder), (QStringList {"t149.vrt", "t148.vrt", "t147.vrt"}));
    const QList<KxUserTemplate> all = KxUserTemplates::list(100000);
    QCOMPARE(all.size(), KxUserTemplates::MaxListed);
    // A request for 100000 is cut to MaxListed. The newest is t149 and the last one listed must be
    // t050, which makes 100 entries.
    QCOMPARE(QFileInfo(all.last().path).fileName(), QStringLiteral("t050.vrt"));
    // Zero means no entries, not "no limit".
    QCOMPARE(KxUserTemplates::list(0).size(), 0);
}

void tst_TavUserTemplates::find_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("found");
    QTest::newRow("listed") << "{folder}/Letter.vrt" << true;
    QTest::newRow("one-level-down") << "{folder}/Work/memo.dot" << true;
    // Cleans up to "{folder}/Letter.vrt", so it names a listed template in a roundabout way and
    // has to be found.
    QTest::newRow("dots-and-slashes") << "{folder}/Work/..//./Letter.vrt" << true;
    QTest::newRow("relative") << "Templates/Letter.vrt" << false;
    // Suffixes match in any letter case, but the path itself has to be spelled exactly.
    QTest::newRow("letter-case") << "{folder}/letter.vrt" << false;
    QTest::newRow("not-a-template") << "{folder}/notes.txt" << false;
    // The link lies in the folder but its target does not, so it is refused just as it is left out
    // of the list.
    QTest::newRow("link-outside") << "{folder}/private.vrd" << false;
    QTest::newRow("outside") << "{outside}/private.vrd" << false;
    QTest::newRow("file-address") << "file://{folder}/Letter.vrt" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_TavUserTemplates::find()
{
    QFETCH(QString, path);
    QFETCH(bool, found);
    QVERIFY(hptest::writeFile(tpl(QStringLiteral("Letter.vrt")), "letter"));
    QVERIFY(hptest::writeFile(tpl(QStringLiteral("Work/memo.dot")), "memo"));
    QVERIFY(hptest::writeFile(tpl(QStringLiteral("notes.txt")), "notes"));
    QVERIFY(hptest::writeFile(outside(QStringLiteral("private.vrd")), "private"));
    QVERIFY(QFile::link(outside(QStringLiteral("private.vrd")), tpl(QStringLiteral("private.vrd"))));
    // Filled in here and not in the data function, because the folders are set by init()
    // separately for each row.
    path.replace(QLatin1String("{folder}"), m_folder).replace(QLatin1String("{outside}"), m_outside);
    const std::optional<KxUserTemplate> t = KxUserTemplates::find(path);
    QCOMPARE(bool(t), found);
    if (found)
        QCOMPARE(t->path, QDir::cleanPath(path));
}

// Into the desktop's trash, with the note that lets the file manager put it back.
void tst_TavUserTemplates::moveToTrash()
{
    QVERIFY(hptest::writeFile(tpl(QStringLiteral("Work/Old letter.vrt")), "the old letter"));
    QVERIFY(hptest::writeFile(outside(QStringLiteral("private.vrd")), "private"));
    // The desktop's trash lies below XDG_DATA_HOME, with the files in "files" and a note for each
    // in "info".
    const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
    QString error;
    QVERIFY(!KxUserTemplates::moveToTrash(outside(QStringLiteral("private.vrd")), &error));
    QVERIFY2(error.contains(QLatin1String("not one of your templates")), qPrintable(error));
    // A path relative to the Templates folder is refused too, even though such a template exists;
    // only the full path is accepted.
    QVERIFY(!KxUserTemplates::moveToTrash(QStringLiteral("Work/Old letter.vrt"), &error));
    QCOMPARE(hptest::readFile(outside(QStringLiteral("private.vrd"))), QByteArray("private"));

    QVERIFY2(KxUserTemplates::moveToTrash(tpl(QStringLiteral("Work/Old letter.vrt")), &error), qPrintable(error));
    QVERIFY(!QFile::exists(tpl(QStringLiteral("Work/Old letter.vrt"))));
    // The trash keeps the bare file name, without "Work"; where the file came from is recorded
    // only in the note.
    QCOMPARE(hptest::readFile(trash + QStringLiteral("/files/Old letter.vrt")), QByteArray("the old letter"));
    const QByteArray info = hptest::readFile(trash + QStringLiteral("/info/Old letter.vrt.trashinfo"));
    QVERIFY2(info.startsWith("[Trash Info]\n"), info.constData());
    // The path in the note is percent-encoded except for its slashes, so the end reads
    // "Work/Old%20letter.vrt".
    QVERIFY2(info.contains("Path=" + QUrl::toPercentEncoding(tpl(QStringLiteral("Work/Old letter.vrt")), "/")),
             info.constData());
    // Gone from the list; a second call finds nothing to move.
    QVERIFY(KxUserTemplates::list().isEmpty());
    QVERIFY(!KxUserTemplates::moveToTrash(tpl(QStringLiteral("Work/Old letter.vrt")), &error));
}

void tst_TavUserTemplates::opensAsNewDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("suggested"); // the first save's file name
    // A template type suggests the matching document type, vrt giving vrd, while a document type
    // found in the folder keeps its own suffix.
    QTest::newRow("template-type") << "Letter.vrt" << "vrd";
    QTest::newRow("document-type") << "Report.vrd" << "vrd";
    QTest::newRow("one-level-down") << "Work/Minutes.doc" << "doc";
}

// The shell never edits a file of the Templates folder: each opening is a
// new untitled document with its content.
void tst_TavUserTemplates::opensAsNewDocument()
{
    QFETCH(QString, name);
    QFETCH(QString, suggested);
    const QByteArray content("<html><body><p>From the user's template</p></body></html>");
    QVERIFY(hptest::writeFile(tpl(name), content));
    KxSubWindow* doc = m_window->openDocument(tpl(name));
    QVERIFY(doc);
    // No file path means that a plain save cannot write back to the template; where the content
    // came from is kept separately in templatePath().
    QCOMPARE(doc->filePath(), QString());
    QCOMPARE(doc->templatePath(), tpl(name));
    QVERIFY(doc->canSave());
    QVERIFY2(doc->displayedText().contains(QLatin1String("From the user's template")), qPrintable(doc->displayedText()));
    QCOMPARE(QFileInfo(doc->suggestedFileName()).suffix(), suggested);
    // A second opening must give another document instead of bringing the first one's tab to the
    // front.
    QVERIFY(m_window->openDocument(tpl(name)) != doc);
    QCOMPARE(hptest::readFile(tpl(name)), content);
}

void tst_TavUserTemplates::saveAsTemplate_data()
{
    QTest::addColumn<QString>("source");  // what the document is made from; empty: a blank one
    QTest::addColumn<QString>("name");    // what the user types
    QTest::addColumn<QString>("written"); // below the Templates folder
    QTest::newRow("blank") << "" << "Weekly report" << "Weekly report.vrt";
    // A suffix the user typed is kept as it is, in any letter case, and not added twice:
    // "Weekly.VRT" does not become "Weekly.VRT.vrt".
    QTest::newRow("suffix-typed") << "" << "Weekly.VRT" << "Weekly.VRT";
    // The suffix follows the document's own type: dot stays dot, while xls becomes xlt and pzd
    // becomes pzt.
    QTest::newRow("from-dot") << "memo.dot" << "Memo" << "Memo.dot";
    QTest::newRow("spreadsheet") << "sheet.xls" << "Sheet" << "Sheet.xlt";
    QTest::newRow("presentation") << "deck.pzd" << "Deck" << "Deck.pzt";
}

// The document as a template of its type, in a folder made for it; the
// document itself stays as it was.
void tst_TavUserTemplates::saveAsTemplate()
{
    QFETCH(QString, source);
    QFETCH(QString, name);
    QFETCH(QString, written);
    KxSubWindow* doc = nullptr;
    QByteArray expected("typed text");
    if (source.isEmpty()) {
        doc = m_window->newBlankDocument();
        QVERIFY(doc);
        QTest::keyClicks(editorOf(doc), QString::fromLatin1(expected));
    } else {
        // The source is plain text whatever its suffix, and the template must hold the same bytes,
        // so an untouched document has to be passed on without conversion.
        expected = "content of " + source.toLatin1();
        QVERIFY(hptest::writeFile(outside(source), expected));
        doc = m_window->openDocument(outside(source));
        QVERIFY(doc);
    }
    // Differs by row, since the blank document has been typed into and the opened ones have not;
    // saving a template must not change it either way.
    const bool wasModified = doc->isModified();
    // Guards the test itself: were the folder already there, the save would not show that it
    // creates one.
    QVERIFY(!QFileInfo::exists(m_folder));
    QVERIFY(saveTemplateAction() && saveTemplateAction()->isEnabled());
    answer({name});
    saveTemplateAction()->trigger();
    QCOMPARE(m_shown.size(), 1);
    // The single dialog is the name prompt, and it must tell the user which folder the template
    // goes to.
    QVERIFY2(m_shown.first().contains(m_folder), qPrintable(m_shown.first()));
    // Hidden files are included, so a temporary file left behind by the save would be noticed.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList {written});
    QCOMPARE(hptest::readFile(tpl(written)), expected);
    QCOMPARE(doc->isModified(), wasModified);
    // A template stays the pattern it was; a document stays its file.
    QCOMPARE(doc->filePath(), source.isEmpty() || source.endsWith(QLatin1String(".dot")) ? QString() : outside(source));
    // The page shows it with the picture of its first page.
    QVERIFY(!KxThumbnail::validThumbnail(tpl(written)).isEmpty());
    QCOMPARE(relativePaths(KxUserTemplates::list(), m_folder), QStringList {written});
}

void tst_TavUserTemplates::saveAsTemplateNameTaken_data()
{
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QByteArray>("weekly"); // Weekly.vrt afterwards
    QTest::addColumn<QStringList>("files");
    QTest::newRow("replace") << QStringList {"Weekly", "replace"} << QByteArray("new text") << QStringList {"Weekly.vrt"};
    // "other" leads back to the name prompt, so three dialogs appear: name, question, name. The
    // old template keeps its content and the new text goes into the second file.
    QTest::newRow("another-name") << QStringList {"Weekly", "other", "Weekly 2"} << QByteArray("old template")
                                  << QStringList {"Weekly 2.vrt", "Weekly.vrt"};
    QTest::newRow("another-name-then-cancel") << QStringList {"Weekly", "other", "cancel"} << QByteArray("old template")
                                              << QStringList {"Weekly.vrt"};
}

// A template of that name is replaced only when the user says so.
void tst_TavUserTemplates::saveAsTemplateNameTaken()
{
    QFETCH(QStringList, answers);
    QFETCH(QByteArray, weekly);
    QFETCH(QStringList, files);
    QVERIFY(hptest::writeFile(tpl(QStringLiteral("Weekly.vrt")), "old template"));
    KxSubWindow* doc = m_window->newBlankDocument();
    QTest::keyClicks(editorOf(doc), QStringLiteral("new text"));
    answer(answers);
    m_window->saveAsTemplate(doc);
    // One text for each answer: fewer would mean that an expected dialog never came.
    QCOMPARE(m_shown.size(), answers.size());
    QVERIFY2(m_shown.at(1).contains(QLatin1String("Weekly.vrt")), qPrintable(m_shown.at(1)));
    QCOMPARE(hptest::readFile(tpl(QStringLiteral("Weekly.vrt"))), weekly);
    // Sorted by name, "Weekly 2.vrt" comes before "Weekly.vrt" because a space sorts before a dot,
    // which is the order used in the data rows.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    if (files.size() == 2)
        QCOMPARE(hptest::readFile(tpl(QStringLiteral("Weekly 2.vrt"))), QByteArray("new text"));
}

void tst_TavUserTemplates::saveAsTemplateRefused_data()
{
    QTest::addColumn<QString>("line");      // of user-dirs.dirs
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("told");      // in the first message
    // Without a usable folder there is nothing to name, so the message comes first and no name
    // prompt appears.
    QTest::newRow("no-folder-named") << "XDG_MUSIC_DIR=\"$HOME/Music\"" << QStringList {"ok"} << "user-dirs.dirs";
    QTest::newRow("home-folder") << "XDG_TEMPLATES_DIR=\"$HOME/\"" << QStringList {"ok"} << "user-dirs.dirs";
    // A name that is not allowed costs three dialogs: the prompt, the message that says why, and
    // the prompt again, which "cancel" then ends.
    QTest::newRow("slash-in-name") << "" << QStringList {"a/b", "ok", "cancel"} << "\"/\"";
    QTest::newRow("hidden-name") << "" << QStringList {".x", "ok", "cancel"} << "dot";
    QTest::newRow("empty-name") << "" << QStringList {"  ", "ok", "cancel"} << "name";
    QTest::newRow("cancelled") << "" << QStringList {"cancel"} << "";
}

void tst_TavUserTemplates::saveAsTemplateRefused()
{
    QFETCH(QString, line);
    QFETCH(QStringList, answers);
    QFETCH(QString, told);
    if (!line.isEmpty()) {
        // Only the rows that change the folder need a process of their own; the others use the one
        // that init() has named.
        HP_RUN_IN_CHILD(QProcessEnvironment());
        nameTemplatesFolder(line);
    }
    KxSubWindow* doc = m_window->newBlankDocument();
    QTest::keyClicks(editorOf(doc), QStringLiteral("kept"));
    answer(answers);
    QCOMPARE(m_window->saveAsTemplate(doc), QString());
    QCOMPARE(m_shown.size(), answers.size());
    // With a folder line the message is the first text, otherwise it follows the name prompt at
    // index 1. value() gives an empty string when there is no such text, as in the "cancelled" row
    // with its single dialog.
    const QString message = m_shown.value(line.isEmpty() ? 1 : 0);
    QVERIFY2(message.contains(told), qPrintable(message));
    // A folder that was never created also gives an empty list, so this holds for the rows that
    // have no Templates folder.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList());
    QCOMPARE(QDir(hptest::homeDir()).entryList({QStringLiteral("*.vrt")}, QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(doc->isModified());
}

void tst_TavUserTemplates::saveAsTemplateFailureKeepsOld_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("file-size-limit") << "file-size-limit";
    QTest::newRow("full-disk") << "full-disk";
}

// A template the disk does not take: the one it was to replace stays whole,
// and the user is told which file and why.
void tst_TavUserTemplates::saveAsTemplateFailureKeepsOld()
{
    QFETCH(QString, fault);
    KWriteFault writes(fault, m_folder);
    // Not every system can produce each fault, so the row is skipped with the reason instead of
    // failing.
    if (!writes.available())
        QSKIP(qPrintable(writes.why()));
    // Has to be on disk before begin() makes writes fail.
    QVERIFY(hptest::writeFile(tpl(QStringLiteral("Weekly.vrt")), "old template"));
    KxSubWindow* doc = m_window->newBlankDocument();
    // 63 letters and a line feed make 64 characters, and 4096 such lines make 262144, four times
    // the 65536 passed to begin(). The text goes in through a cursor, since typing that many keys
    // one by one would take far too long.
    QTextCursor(editorOf(doc)->document()).insertText(QString(63, QLatin1Char('x')).append(QLatin1Char('\n')).repeated(4096));
    QVERIFY(writes.begin(64 * 1024));
    answer({"Weekly", "replace", "ok"});
    const QString saved = m_window->saveAsTemplate(doc);
    // Ended before the checks, so that only the save itself runs under the fault.
    writes.end();
    QCOMPARE(saved, QString());
    QCOMPARE(hptest::readFile(tpl(QStringLiteral("Weekly.vrt"))), QByteArray("old template"));
    // The old file must be the only one there: a part-written copy, hidden or not, would appear in
    // this list.
    QCOMPARE(QDir(m_folder).entryList(QDir::Files | QDir::Hidden), QStringList {"Weekly.vrt"});
    // The last text is the failure message; the prompt and the question to replace came before it.
    const QString told = m_shown.value(m_shown.size() - 1);
    QVERIFY2(told.contains(tpl(QStringLiteral("Weekly.vrt"))), qPrintable(told));
    QVERIFY2(told.contains(writes.reason()), qPrintable(told));
    QVERIFY(doc->isModified());
}

void tst_TavUserTemplates::drops_data()
{
    QTest::addColumn<bool>("ontoTab"); // onto a plugin's tab that takes no drops, else onto the window
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QStringList>("opened");
    QTest::addColumn<QStringList>("refused"); // each a text of the message

    const QStringList none;
    // Each of the eight cases runs for both targets, which makes 16 rows.
    for (bool tab : {false, true}) {
        const char* where = tab ? "tab" : "window";
        QTest::addRow("%s-file", where) << tab << QStringList {"{docs}/letter.vrd"} << QStringList {"{docs}/letter.vrd"}
                                        << none;
        QTest::addRow("%s-two-files", where) << tab << QStringList {"{docs}/letter.vrd", "{docs}/memo.vrt"}
                                             << QStringList {"{docs}/letter.vrd", "{docs}/memo.vrt"} << none;
        QTest::addRow("%s-folder", where) << tab << QStringList {"{docs}"} << none
                                          << QStringList {"{docs}: a folder"};
        QTest::addRow("%s-pipe", where) << tab << QStringList {"{docs}/pipe.vrd"} << none
                                        << QStringList {"{docs}/pipe.vrd: not a document file"};
        QTest::addRow("%s-missing", where) << tab << QStringList {"{docs}/gone.vrd"} << none
                                           << QStringList {"{docs}/gone.vrd: no such file"};
        QTest::addRow("%s-web-address", where) << tab << QStringList {"http://example.org/a.vrd"} << none
                                               << QStringList {"http://example.org/a.vrd: not a file on this computer"};
        // The address has the file scheme but also a host name, so it must not be taken for the
        // local path "/share/a.vrd".
        QTest::addRow("%s-other-machine", where) << tab << QStringList {"file://server/share/a.vrd"} << none
                                                 << QStringList {"not a file on this computer"};
        // One refusal must not stop the rest: the letter between the two bad entries still opens,
        // and both refusals end up in the same message.
        QTest::addRow("%s-mixed", where) << tab << QStringList {"{docs}", "{docs}/letter.vrd", "http://example.org/"}
                                         << QStringList {"{docs}/letter.vrd"}
                                         << QStringList {"{docs}: a folder", "http://example.org/: not a file"};
    }
}

// What a file manager drops: each file opens; what cannot be opened is
// listed in one message that lets the user go on working.
void tst_TavUserTemplates::drops()
{
    QFETCH(bool, ontoTab);
    QFETCH(QStringList, urls);
    QFETCH(QStringList, opened);
    QFETCH(QStringList, refused);
    const QString docs = m_outside;
    QVERIFY(hptest::writeFile(docs + QStringLiteral("/letter.vrd"), "a letter"));
    QVERIFY(hptest::writeFile(docs + QStringLiteral("/memo.vrt"), "a memo"));
    QCOMPARE(::mkfifo(QFile::encodeName(docs + QStringLiteral("/pipe.vrd")).constData(), 0600), 0);
    // Takes its list by value because replaceInStrings() changes the list it works on.
    const auto expand = [&docs](QStringList list) {
        return list.replaceInStrings(QLatin1String("{docs}"), docs);
    };

    QWidget* target = m_window;
    if (ontoTab) {
        KxPluginSubWindow* page = m_window->newPluginSubWindow();
        QVERIFY(page);
        auto* layout = new QVBoxLayout(page);
        auto* inner = new QWidget(page);
        // The drop goes to a widget that takes none itself, so it succeeds only if the main window
        // handles it on the widget's behalf.
        inner->setAcceptDrops(false);
        layout->addWidget(inner);
        // Waits for the layout to show the widget, so that the centre used below is a point within
        // its final size.
        QTRY_VERIFY(inner->isVisible());
        target = inner;
    }
    QList<QUrl> list;
    // Strings that begin with a slash are local paths and must go through fromLocalFile(); the
    // others are parsed as addresses, which keeps their scheme and host.
    for (const QString& u : expand(urls))
        list << (u.startsWith(QLatin1Char('/')) ? QUrl::fromLocalFile(u) : QUrl(u));
    QMimeData data;
    data.setUrls(list);
    QSignalSpy openedSpy(m_window.data(), &KxMainWindow::documentOpened);
    const QPoint at = target->rect().center();
    // The drag-enter is sent before the drop, as in a real drag. Both copy and move are offered,
    // so the choice is up to the window.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QVERIFY(enter.isAccepted());
    // It has to be a copy: if a move were accepted, the program the files come from could delete
    // its originals.
    QCOMPARE(enter.dropAction(), Qt::CopyAction);
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QVERIFY(drop.isAccepted());

    QStringList paths;
    for (const QList<QVariant>& signal : openedSpy)
        paths << signal.value(0).toString();
    // The signal carries the path, so this checks which files opened and also that they opened in
    // the order they were dropped.
    QCOMPARE(paths, expand(opened));
    auto* message = m_window->findChild<QMessageBox*>(QStringLiteral("dropRefusals"));
    // The message must exist when something was refused and must not exist otherwise.
    QCOMPARE(message != nullptr, !refused.isEmpty());
    if (message) {
        QVERIFY(message->isVisible());
        QVERIFY2(!message->isModal() && !QApplication::activeModalWidget(), "the message blocks the window");
        for (const QString& text : expand(refused))
            QVERIFY2(message->informativeText().contains(text), qPrintable(message->informativeText()));
        // One line for each refusal: the "mixed" rows have two refusals and so one line feed.
        QCOMPARE(message->informativeText().count(QLatin1Char('\n')) + 1, refused.size());
    }
}

// File > Open offers the suite's types first and every file last; what the
// user picks opens.
void tst_TavUserTemplates::openDialogFilters()
{
    QVERIFY(hptest::writeFile(outside(QStringLiteral("letter.vrd")), "a letter"));
    QStringList filters;
    // Capturing by reference is fine here, because openWithDialog() returns only after the dialog
    // is done and the locals are still alive.
    hptest::answerNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        if (!dialog) {
            w->close();
            return;
        }
        filters = dialog->nameFilters();
        dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(outside(QStringLiteral("letter.vrd")));
        // accept() is protected in QFileDialog, but it is a slot and can be called by name.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    QSignalSpy opened(m_window.data(), &KxMainWindow::documentOpened);
    QVERIFY(m_window->openWithDialog());
    QCOMPARE(filters.size(), 5);
    for (const char* pattern : {"*.vrd", "*.vrt", "*.doc", "*.dot", "*.sq", "*.xlt", "*.pzd", "*.pot"})
        QVERIFY2(filters.first().contains(QLatin1String(pattern)), qPrintable(filters.first()));
    // The third of the five filters covers spreadsheets alone, while the first covers the types of
    // all three applications.
    QVERIFY2(filters.at(2).contains(QLatin1String("*.sqt")) && !filters.at(2).contains(QLatin1String("*.vrd")),
             qPrintable(filters.at(2)));
    QVERIFY2(filters.last().contains(QLatin1String("(*)")), qPrintable(filters.last()));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), outside(QStringLiteral("letter.vrd")));

    // Closing the dialog without a choice must be reported as false.
    hptest::answerNextModal([](QWidget* w) { w->close(); });
    QVERIFY(!m_window->openWithDialog());
}

// The test class is declared in this .cpp, so its moc output is included after it.
HP_TEST_MAIN(tst_TavUserTemplates)
#include "tst_tavusertemplates.moc"
