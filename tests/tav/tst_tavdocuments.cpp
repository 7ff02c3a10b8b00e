/*
 * Drives a KxMainWindow much as a user does, through typed text, shortcuts and dialogs, and checks
 * how documents are opened from templates, saved and closed. Each row starts from cleared settings
 * and a new window, and keeps its files in a folder named after test and row. Tests change a
 * KxSubWindow with typeInto, then compare file, caption, path and modified state. A modal dialog
 * blocks the call that raises it, so its answer is handed to hptest::answerNextModal beforehand.
 * flushDeletes must run before a test looks whether a closed document is gone.
 */
#include "hptest.h"
#include "kwritefault.h"

#include "tav/kdoctabbar.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxcommonsettings.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxsubwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QRegularExpression>
#include <QTextEdit>

#include <memory>

namespace {
// A file in the test row's own folder, which exists.
QString docPath(const QString& name)
{
    // For the row folder-missing of saveRefused the folder is docs/saveRefused-folder-missing; a
    // test without rows has no tag, so its folder name ends in the dash. Only this folder is made:
    // a name such as missing/target.vrd still points into a folder that does not exist.
    const QString folder = hptest::rootDir() + QStringLiteral("/docs/") + QString::fromLatin1(QTest::currentTestFunction())
                           + QLatin1Char('-') + QString::fromLatin1(QTest::currentDataTag());
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name;
}

QString writeDoc(const QString& name, const QByteArray& content)
{
    const QString path = docPath(name);
    hptest::writeFile(path, content);
    return path;
}

void flushDeletes()
{
    // Widgets deleted with deleteLater go when a DeferredDelete event is delivered, and
    // processEvents alone may leave those events queued in a test. Sending them by type, to all
    // receivers, lets a QPointer tell at once whether a document has gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

QTextEdit* editorOf(KxSubWindow* doc)
{
    return doc ? doc->findChild<QTextEdit*>() : nullptr;
}

// Types at the start of the document, as the user would.
void typeInto(KxSubWindow* doc, const QString& text)
{
    QTextEdit* editor = editorOf(doc);
    QVERIFY(editor);
    editor->setFocus();
    // Text goes in front of what is there: typing "more " into "kept" gives "more kept", the
    // content that closeWithChanges expects after a save.
    editor->moveCursor(QTextCursor::Start);
    QTest::keyClicks(editor, text);
}

// The length is given because the bytes include zeros, at which a constructor without it would
// stop.
const QByteArray kBinary("PK\x03\x04\0\0\x01\x02\x03 binary \xff\xfe", 20);
} // namespace

class tst_TavDocuments : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void templateOpensAsNewDocument_data();
    void templateOpensAsNewDocument();
    void saveWritesContent_data();
    void saveWritesContent();
    void saveAgainAndCaption();
    void saveAsDialog_data();
    void saveAsDialog();
    void saveRefused_data();
    void saveRefused();
    void saveFailureKeepsDocument_data();
    void saveFailureKeepsDocument();
    void closeWithChanges_data();
    void closeWithChanges();

private:
    KDocTabbarEx* bar() { return m_window->getMdiArea()->tabBarEx(); }
    // The title belongs to the QMdiSubWindow wrapped around the document, so doc has to sit in the
    // main window's area; a KxSubWindow made on its own has no such parent.
    QString caption(KxSubWindow* doc) { return qobject_cast<QMdiSubWindow*>(doc->parentWidget())->windowTitle(); }
    QAction* fileAction(const QKeySequence& key)
    {
        for (QAction* a : m_window->fileMenu()->actions()) {
            if (a->shortcut() == key)
                return a;
        }
        return nullptr;
    }

    // Turns null if the window is deleted before cleanup, where deleting null does nothing.
    QPointer<KxMainWindow> m_window;
};

void tst_TavDocuments::init()
{
    KxCommonSettings().clear();
    m_window = new KxMainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Shortcuts such as Ctrl+S work in the active window, so the key presses in the tests depend
    // on this.
    QApplication::setActiveWindow(m_window);
}

void tst_TavDocuments::cleanup()
{
    delete m_window.data();
    flushDeletes();
}

// The expected kind goes with the content and not with the suffix: the .vrt and .pzt rows hold
// HTML, the .dot and .sqt rows plain text. The capitals in PLAN.XLT check that the suffix is
// matched regardless of case, and the binary row expects the file's name in its displayed text.
void tst_TavDocuments::templateOpensAsNewDocument_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("shown");
    QTest::newRow("vrt-html") << "report.vrt" << QByteArray("<html><body><h1>Annual report</h1></body></html>") << "html"
                              << "Annual report";
    QTest::newRow("dot-text") << "letter.dot" << QByteArray("Dear reader,\n") << "text" << "Dear reader,";
    QTest::newRow("sqt") << "budget.sqt" << QByteArray("Budget") << "text" << "Budget";
    QTest::newRow("xlt-capitals") << "PLAN.XLT" << QByteArray("Plan") << "text" << "Plan";
    QTest::newRow("pzt") << "deck.pzt" << QByteArray("<!DOCTYPE html><html><body>Slides</body></html>") << "html"
                         << "Slides";
    QTest::newRow("pot-binary") << "deck.pot" << kBinary << "binary" << "deck.pot";
}

void tst_TavDocuments::templateOpensAsNewDocument()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, kind);
    QFETCH(QString, shown);
    const QString path = writeDoc(name, content);
    QSignalSpy opened(m_window.data(), &KxMainWindow::documentOpened);

    KxSubWindow* first = m_window->openDocument(path);
    QVERIFY(first);
    // An empty path marks the document as new, so a save has to ask for a name; templatePath keeps
    // where it came from.
    QVERIFY2(first->filePath().isEmpty(), qPrintable(first->filePath()));
    QCOMPARE(first->templatePath(), path);
    QVERIFY2(QRegularExpression(QStringLiteral("^Document \\d+$")).match(first->title()).hasMatch(),
             qPrintable(first->title()));
    QCOMPARE(caption(first), first->title());
    QCOMPARE(first->contentKind(), kind);
    QVERIFY2(first->displayedText().contains(shown), qPrintable(first->displayedText()));
    QVERIFY(first->canSave());
    // Binary content cannot be edited but can be saved, so canSave and isReadOnly are both true
    // for it.
    QCOMPARE(editorOf(first)->isReadOnly(), kind == QLatin1String("binary"));
    QCOMPARE(opened.count(), 1);
    QCOMPARE(opened.at(0).at(0).toString(), path);

    // Each opening is another new document.
    KxSubWindow* second = m_window->openDocument(path);
    QVERIFY(second);
    QVERIFY(second != first);
    QVERIFY2(second->title() != first->title(), qPrintable(second->title()));
    QCOMPARE(bar()->count(), 2);
    QCOMPARE(bar()->currentSubWindow()->widget(), second);

    // The editor of a binary document is read-only, so nothing is typed there. In the other rows
    // the typed text makes the saved file and the template differ, and a write to the wrong one
    // would show below.
    if (kind != QLatin1String("binary"))
        typeInto(second, QStringLiteral("typed "));
    QString error;
    QVERIFY2(m_window->saveDocumentAs(second, docPath(QStringLiteral("saved")), &error), qPrintable(error));
    QCOMPARE(hptest::readFile(path), content);
}

// An empty saved asks for HTML, whose exact markup is left open; the test then looks at the start
// of the file alone. shownAgain is compared after trimming, so the text row's last newline is not
// in it.
void tst_TavDocuments::saveWritesContent_data()
{
    QTest::addColumn<QString>("name");   // empty: a blank document
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("saved"); // empty: the HTML of the document
    QTest::addColumn<QString>("kindAgain");
    QTest::addColumn<QString>("shownAgain");
    QTest::newRow("blank") << "" << QByteArray() << "Dear reader" << QByteArray("Dear reader") << "text"
                           << "Dear reader";
    QTest::newRow("text-template") << "letter.dot" << QByteArray("line one\nline two\n") << "Hi, "
                                   << QByteArray("Hi, line one\nline two\n") << "text" << "Hi, line one\nline two";
    // Written as UTF-8, whatever the template was.
    QTest::newRow("latin1-template") << "menu.vrt" << QByteArray("caf\xe9") << "Le " << QByteArray("Le caf\xc3\xa9")
                                     << "text" << QString::fromUtf8("Le café");
    QTest::newRow("html-template") << "report.vrt" << QByteArray("<html><body><h1>Annual</h1><p>Body</p></body></html>")
                                   << "The " << QByteArray() << "html" << "The Annual\nBody";
    QTest::newRow("binary-template") << "deck.pot" << kBinary << "" << kBinary << "binary" << "";
}

void tst_TavDocuments::saveWritesContent()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, typed);
    QFETCH(QByteArray, saved);
    QFETCH(QString, kindAgain);
    QFETCH(QString, shownAgain);
    const QString templ = name.isEmpty() ? QString() : writeDoc(name, content);
    KxSubWindow* doc = templ.isEmpty() ? m_window->newBlankDocument() : m_window->openDocument(templ);
    QVERIFY(doc);
    if (!typed.isEmpty()) {
        typeInto(doc, typed);
        QVERIFY(doc->isModified());
        QCOMPARE(caption(doc), doc->title() + QLatin1Char('*'));
    }

    const QString target = docPath(QStringLiteral("saved.vrd"));
    QSignalSpy saves(m_window.data(), &KxMainWindow::documentSaved);
    QString error;
    QVERIFY2(m_window->saveDocumentAs(doc, target, &error), qPrintable(error));
    const QByteArray written = hptest::readFile(target);
    if (saved.isEmpty())
        QVERIFY2(written.startsWith("<!DOCTYPE HTML"), written.constData());
    else
        QCOMPARE(written, saved);
    if (!templ.isEmpty())
        QCOMPARE(hptest::readFile(templ), content);
    QCOMPARE(saves.count(), 1);
    QCOMPARE(saves.at(0).at(0).toString(), target);

    // The tab is now that file's.
    QCOMPARE(doc->filePath(), target);
    QCOMPARE(doc->title(), QStringLiteral("saved.vrd"));
    QCOMPARE(caption(doc), QStringLiteral("saved.vrd"));
    QVERIFY(!doc->isModified());
    QVERIFY2(m_window->windowTitle().startsWith(QStringLiteral("saved.vrd")), qPrintable(m_window->windowTitle()));
    const int tabs = bar()->count();
    // Opening a path that a tab already holds returns that tab's document and adds no new one.
    QCOMPARE(m_window->openDocument(target), doc);
    QCOMPARE(bar()->count(), tabs);

    // What was saved reads back as it was.
    KxSubWindow reread(target);
    // This window is made outside the main window, so it reads the file from disk; openDocument
    // would have handed back the open tab.
    QCOMPARE(reread.contentKind(), kindAgain);
    if (kindAgain != QLatin1String("binary"))
        QCOMPARE(reread.displayedText().trimmed(), shownAgain);
}

void tst_TavDocuments::saveAgainAndCaption()
{
    KxSubWindow* doc = m_window->newBlankDocument();
    typeInto(doc, QStringLiteral("first"));
    const QString target = docPath(QStringLiteral("notes.vrd"));
    QString error;
    QVERIFY2(m_window->saveDocumentAs(doc, target, &error), qPrintable(error));

    typeInto(doc, QStringLiteral("second "));
    QCOMPARE(caption(doc), QStringLiteral("notes.vrd*"));
    // Ctrl+S on a document with a file writes it without asking.
    QAction* save = fileAction(QKeySequence::Save);
    QVERIFY(save);
    QVERIFY(save->isEnabled());
    // The key goes to the editor, so the shortcut has to work while the focus is there. No dialog
    // handler is set, because no dialog is expected.
    QTest::keyClick(editorOf(doc), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(hptest::readFile(target), QByteArray("second first"));
    QCOMPARE(caption(doc), QStringLiteral("notes.vrd"));
}

void tst_TavDocuments::saveAsDialog_data()
{
    QTest::addColumn<QString>("templateName"); // empty: a blank document
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QKeySequence>("key");
    QTest::newRow("blank-ctrl-s") << "" << "vrd" << QKeySequence(QKeySequence::Save);
    QTest::newRow("blank-ctrl-shift-s") << "" << "vrd" << QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S);
    // A template's suffix leads to that of its document kind: dot to doc, xlt to xls, pzt to pzd.
    // A blank document gets vrd.
    QTest::newRow("from-dot") << "memo.dot" << "doc" << QKeySequence(QKeySequence::Save);
    QTest::newRow("from-xlt") << "sheet.xlt" << "xls" << QKeySequence(QKeySequence::Save);
    QTest::newRow("from-pzt") << "deck.pzt" << "pzd" << QKeySequence(QKeySequence::Save);
}

void tst_TavDocuments::saveAsDialog()
{
    QFETCH(QString, templateName);
    QFETCH(QString, suffix);
    QFETCH(QKeySequence, key);
    KxSubWindow* doc = templateName.isEmpty() ? m_window->newBlankDocument()
                                              : m_window->openDocument(writeDoc(templateName, "from the template"));
    QVERIFY(doc);
    const QString target = docPath(QStringLiteral("chosen.") + suffix);
    QString suggested;
    // The dialog runs inside keySequence below, which returns after it has closed, so its answer
    // has to be ready first.
    hptest::answerNextModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        // Some other dialog is closed, and the checks below then fail with suggested still empty
        // instead of the test hanging.
        if (!dialog) {
            w->close();
            return;
        }
        suggested = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        // What the user types over the suggestion.
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        // fileNameEdit is the name of the field in Qt's own file dialog; a native dialog has no
        // such child.
        if (name)
            name->setText(target);
        // accept is protected in QFileDialog, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    });
    // Kept now, because saving replaces the title by the file's name. A title "Document 3" and the
    // suffix doc make the suggestion "Document 3.doc".
    const QString title = doc->title();
    QTest::keySequence(m_window.data(), key);
    QCOMPARE(suggested, title + QLatin1Char('.') + suffix);
    QCOMPARE(doc->filePath(), target);
    QVERIFY2(QFile::exists(target), qPrintable(target));
}

void tst_TavDocuments::saveRefused_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("message");
    QTest::newRow("read-only-document") << "read-only" << "read-only";
    QTest::newRow("file-open-in-another-tab") << "open-elsewhere" << "another tab";
    QTest::newRow("folder-missing") << "no-folder" << "cannot be written";
}

void tst_TavDocuments::saveRefused()
{
    QFETCH(QString, why);
    QFETCH(QString, message);
    const QString other = writeDoc(QStringLiteral("other.vrd"), "the other file");
    KxSubWindow* opened = m_window->openDocument(other);
    QVERIFY(opened);
    // In the read-only row the opened document is saved over its own file; the other rows use a
    // new blank one with typed text.
    KxSubWindow* doc = opened;
    QString target = docPath(QStringLiteral("target.vrd"));
    if (why == QLatin1String("read-only")) {
        QVERIFY(!fileAction(QKeySequence::Save)->isEnabled());
        target = other;
    } else {
        doc = m_window->newBlankDocument();
        typeInto(doc, QStringLiteral("unsaved"));
        QVERIFY(fileAction(QKeySequence::Save)->isEnabled());
        // docPath makes the row's folder but not missing, and a refused save must not create it
        // either.
        target = why == QLatin1String("open-elsewhere") ? other : docPath(QStringLiteral("missing/target.vrd"));
    }
    const QString captionBefore = caption(doc);
    QString error;
    QVERIFY(!m_window->saveDocumentAs(doc, target, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QCOMPARE(hptest::readFile(other), QByteArray("the other file"));
    QVERIFY(!QFile::exists(docPath(QStringLiteral("missing"))));
    // The document stays as it was.
    QCOMPARE(caption(doc), captionBefore);
    if (doc != opened) {
        QVERIFY2(doc->filePath().isEmpty(), qPrintable(doc->filePath()));
        QVERIFY(doc->isModified());
    }
}

void tst_TavDocuments::saveFailureKeepsDocument_data()
{
    QTest::addColumn<QString>("how");   // "save" (Ctrl+S over the document's file) or "save-as" (over another file)
    QTest::addColumn<QString>("fault");
    QTest::newRow("save-file-size-limit") << "save" << "file-size-limit";
    QTest::newRow("save-full-disk") << "save" << "full-disk";
    QTest::newRow("save-as-over-existing-file-size-limit") << "save-as" << "file-size-limit";
    QTest::newRow("save-as-over-existing-full-disk") << "save-as" << "full-disk";
}

// A save the disk does not take: the file stays whole, the user is told
// which file and why, and the document stays unsaved, so closing still asks.
void tst_TavDocuments::saveFailureKeepsDocument()
{
    QFETCH(QString, how);
    QFETCH(QString, fault);
    const QByteArray old("the saved letter");
    KWriteFault writes(fault, QFileInfo(docPath(QStringLiteral("x"))).absolutePath() + QStringLiteral("/place"));
    if (!writes.available())
        QSKIP(qPrintable(writes.why()));
    const QString folder = writes.folder();
    const QString target = folder + QStringLiteral("/letter.vrd");
    KxSubWindow* doc = m_window->newBlankDocument();
    QString error;
    // Both ways leave the old text at target before the fault begins: as the document's own file,
    // or as a file no tab has open.
    if (how == QLatin1String("save")) {
        typeInto(doc, QString::fromLatin1(old));
        QVERIFY2(m_window->saveDocumentAs(doc, target, &error), qPrintable(error));
    } else {
        QVERIFY(hptest::writeFile(target, old));
    }
    const QString pathBefore = doc->filePath();
    // More than the file system or the limit takes.
    QTextCursor(editorOf(doc)->document()).insertText(QString(63, QLatin1Char('x')).append(QLatin1Char('\n')).repeated(4096));
    // 64 characters times 4096 are 262,144, four times the 65,536 given to begin. Inserting
    // through a cursor avoids as many key presses and still marks the document modified.
    QVERIFY(doc->isModified());
    const QString captionBefore = caption(doc);
    QVERIFY(writes.begin(64 * 1024));

    QString told;
    const auto answerMessage = [&told](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // If something other than a message box comes up, its class name is kept, so that a failed
        // check shows what it was.
        told = box ? box->text() : QString::fromLatin1(w->metaObject()->className());
        w->close();
    };
    if (how == QLatin1String("save")) {
        hptest::answerNextModal(answerMessage);
        QTest::keyClick(editorOf(doc), Qt::Key_S, Qt::ControlModifier);
    } else {
        hptest::answerNextModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) {
                w->close();
                return;
            }
            // The target exists already. Without this option the dialog would ask about
            // overwriting, and that question would use up the answer meant for the error message.
            dialog->setOption(QFileDialog::DontConfirmOverwrite);
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(target);
            // The second answer is set inside the first, right before accept, as the two dialogs
            // come one after the other.
            hptest::answerNextModal(answerMessage);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        QTest::keyClick(editorOf(doc), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    }
    QTRY_VERIFY(!told.isEmpty());
    writes.end();

    QCOMPARE(hptest::readFile(target), old);
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("letter.vrd")}));
    QVERIFY2(told.contains(QDir::toNativeSeparators(target)), qPrintable(told));
    QVERIFY2(told.contains(writes.reason()), qPrintable(told));
    QVERIFY(doc->isModified());
    // For save-as this is still empty: a failed save must not tie the document to the chosen file.
    QCOMPARE(doc->filePath(), pathBefore);
    QCOMPARE(caption(doc), captionBefore);

    QString asked;
    hptest::answerNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        asked = box ? box->text() : QString::fromLatin1(w->metaObject()->className());
        if (box && box->button(QMessageBox::Cancel))
            box->button(QMessageBox::Cancel)->click();
        else
            w->close();
    });
    QPointer<KxSubWindow> guard = doc;
    // The message box may have taken activation, and Ctrl+W needs the main window active again.
    QApplication::setActiveWindow(m_window);
    QTest::keyClick(editorOf(doc), Qt::Key_W, Qt::ControlModifier);
    flushDeletes();
    QVERIFY2(asked.contains(doc->title()), qPrintable(asked));
    QVERIFY(guard);
}

// Closing the tab and closing the window are each tried unchanged and with the three answers. In
// the save rows alone the typed "more " reaches the file.
void tst_TavDocuments::closeWithChanges_data()
{
    QTest::addColumn<QString>("how");     // "tab" (Ctrl+W) or "window"
    QTest::addColumn<bool>("change");
    QTest::addColumn<QString>("answer");  // the button pressed; empty: no question expected
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("file"); // the document's file afterwards
    QTest::newRow("tab-unchanged") << "tab" << false << "" << true << QByteArray("kept");
    QTest::newRow("tab-cancel") << "tab" << true << "cancel" << false << QByteArray("kept");
    QTest::newRow("tab-discard") << "tab" << true << "discard" << true << QByteArray("kept");
    QTest::newRow("tab-save") << "tab" << true << "save" << true << QByteArray("more kept");
    QTest::newRow("window-unchanged") << "window" << false << "" << true << QByteArray("kept");
    QTest::newRow("window-cancel") << "window" << true << "cancel" << false << QByteArray("kept");
    QTest::newRow("window-discard") << "window" << true << "discard" << true << QByteArray("kept");
    QTest::newRow("window-save") << "window" << true << "save" << true << QByteArray("more kept");
}

void tst_TavDocuments::closeWithChanges()
{
    QFETCH(QString, how);
    QFETCH(bool, change);
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    QFETCH(QByteArray, file);
    // A second page besides the document, to show whether closing the window reaches it when the
    // document's question is cancelled.
    KxPluginSubWindow* page = m_window->newPluginSubWindow();
    QSignalSpy pageCloses(page, &KxPluginSubWindow::windowCloseEvent);
    KxSubWindow* doc = m_window->newBlankDocument();
    typeInto(doc, QStringLiteral("kept"));
    const QString path = docPath(QStringLiteral("letter.vrd"));
    QString error;
    QVERIFY2(m_window->saveDocumentAs(doc, path, &error), qPrintable(error));
    if (change)
        typeInto(doc, QStringLiteral("more "));
    QPointer<KxSubWindow> guard = doc;
    const int tabs = bar()->count();

    QString asked;
    // Set in the unchanged rows too: a question that should not come is then recorded and
    // cancelled, and the check on asked fails.
    hptest::answerNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        asked = box ? box->text() : w->metaObject()->className();
        const QMessageBox::StandardButton button = answer == QLatin1String("save")      ? QMessageBox::Save
                                                   : answer == QLatin1String("discard") ? QMessageBox::Discard
                                                                                        : QMessageBox::Cancel;
        if (box && box->button(button))
            box->button(button)->click();
        else
            w->close();
    });
    if (how == QLatin1String("tab")) {
        QTest::keyClick(editorOf(doc), Qt::Key_W, Qt::ControlModifier);
    } else {
        const bool accepted = m_window->close();
        QCOMPARE(accepted, closed);
    }
    flushDeletes();

    if (answer.isEmpty())
        QVERIFY2(asked.isEmpty(), qPrintable(asked));
    else
        QVERIFY2(asked.contains(QStringLiteral("letter.vrd")), qPrintable(asked));
    QCOMPARE(guard.isNull(), closed);
    QCOMPARE(hptest::readFile(path), file);
    if (how == QLatin1String("window")) {
        // A cancelled close leaves every tab, the plugin page too.
        QCOMPARE(bar()->count(), closed ? 0 : tabs);
        QCOMPARE(pageCloses.count(), closed ? 1 : 0);
    } else {
        // Closing by tab takes away the document alone; the plugin page stays and gets no close
        // event.
        QCOMPARE(bar()->count(), closed ? tabs - 1 : tabs);
        QCOMPARE(pageCloses.count(), 0);
    }
    // Runs for a document still open, since doc dangles once it is closed.
    if (!closed)
        QVERIFY(doc->isModified());
}

HP_TEST_MAIN(tst_TavDocuments)
#include "tst_tavdocuments.moc"
