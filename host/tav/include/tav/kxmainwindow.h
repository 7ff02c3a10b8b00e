#pragma once

#include "tav/kmainwindow.h"

#include <QList>

#include <memory>

class KCommand;
class KxPluginSubWindow;
class KxROStrings;
class KxSubWindow;
class KxTaskpaneManager;
class QAction;
class QKeySequence;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QToolBar;

// A main window of the suite: a document area with a tab bar, menus, a
// toolbar, a task pane, and the commands made by the command factory.
class TAV_EXPORT KxMainWindow : public KMainWindow
{
    Q_OBJECT
public:
    explicit KxMainWindow(QWidget* parent = nullptr);
    ~KxMainWindow() override;

    // A new, empty plugin page in a new tab appended at the end of the tab
    // bar; it becomes current only when it is the only tab. Null when no new
    // tab is allowed.
    KxPluginSubWindow* newPluginSubWindow();
    // Opens each file in a document tab; null: a new blank document.
    void notifyNewFiles(const KxROStrings* files);
    // False when the window holds its maximum number of tabs (common setting "MaxTabs", 64).
    bool allowNewSubWindow() const;
    int maxTabs() const;
    KxTaskpaneManager* taskpaneManager() const;
    // The window whose task pane state the user chose; this window itself.
    KxMainWindow* coreMainWindow();
    // The user's choice for the task pane (View > Task Pane).
    bool isTaskpaneWanted() const;
    void setTaskpaneWanted(bool wanted);

    IActionTarget* actionTarget() const override;

    // Builds the commands of every registered factory item for "KxMainWindow"
    // and places each where it asks (KCommand::placement()). A command
    // without text is shown under its class name. The window owns the commands.
    void createCommands();
    QList<KCommand*> commands() const;
    // The command made by the factory item of that class name, or null.
    KCommand* command(const QString& className) const;
    // Asks every command for its state (update()) and shows it.
    void updateCommands();

    // The window's menu bar. It is not the window's menu widget itself, so
    // QMainWindow::menuBar() would make another one: use this.
    QMenuBar* menuBar() const;
    QMenu* fileMenu() const;
    QMenu* viewMenu() const;
    QToolBar* toolBar() const;

    // Print preview of the current document, in its tab. The preview ends
    // when its tab stops being current.
    bool isInPrintPreview() const;
    void enterPrintPreview();
    void leavePrintPreview();

    // Opens the file in a document tab and makes it current (an open file's
    // tab comes to the front). A template (KxSubWindow::isTemplateFile)
    // opens as a new untitled document with its content, each time. An
    // opened file goes into the desktop's list of recent files and gets a
    // thumbnail unless it has a valid one. Null when it is not a readable
    // file or no new tab is allowed.
    KxSubWindow* openDocument(const QString& path);
    // Opens the file in the suite application for its type: another
    // application's document in that application (its running process, or
    // one started for it), any other in this window. False, with error set
    // to why, when it could not.
    bool openInSuite(const QString& path, QString* error = nullptr);
    // File > Open: the shell's file dialog, filtered to the suite's types
    // (and All files), then openInSuite for each file chosen; a file that
    // does not open is reported. False when the user chose nothing.
    bool openWithDialog();
    KxSubWindow* newBlankDocument();
    // Saves the document to path without asking (File > Save and Save As
    // ask first). The tab takes the file's name; the file goes into the
    // recent list with a new thumbnail. False, with error set, when the
    // document cannot be saved or another tab shows that file.
    bool saveDocumentAs(KxSubWindow* document, const QString& path, QString* error = nullptr);
    // File > Save as Template: the document into the desktop's Templates
    // folder under a name the user gives (KxUserTemplates). The template's
    // path; empty when the user gave up or it could not be written.
    QString saveAsTemplate(KxSubWindow* document);
    // Closes the current tab (File > Close, Ctrl+W).
    void closeCurrentTab();
    // The next or previous tab, round the ends (Ctrl+Tab, Ctrl+Shift+Tab).
    void activateNextTab();
    void activatePreviousTab();

    // The size and place this application's window had when it was last
    // closed (common settings); false when there is none. createMainWindow
    // restores it; closing the window saves it.
    bool restoreWindowGeometry();
    void saveWindowGeometry() const;

public slots:
    // Asks the user for files and opens them (File > Open…, and Open… of the
    // pane the window shows while it holds no tab).
    void openFileDialog();

signals:
    // A file was opened in a tab; for a template, a new document was made from it.
    void documentOpened(const QString& path);
    void documentSaved(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setupMenus();
    void setupTaskpane();
    void setupStartPane();
    void placeCommand(KCommand* command, const QString& className);
    QAction* addViewAction(KCommand* command, const QString& className, bool checkable);
    QAction* actionWithShortcut(const QKeySequence& key) const;
    void syncCommand(KCommand* command);
    void onCurrentTabChanged(QMdiSubWindow* subWindow);
    void updateFileActions();
    void updateTitle();
    bool saveDocument(KxSubWindow* doc, bool askName);
    bool askToSaveChanges(KxSubWindow* doc);
    void noteDocument(KxSubWindow* doc, bool saved);
    void cycleTabs(int step);
    KxSubWindow* currentDocument() const;
    QMdiSubWindow* addDocumentTab(KxSubWindow* doc);

    class Private;
    const std::unique_ptr<Private> d;
};
