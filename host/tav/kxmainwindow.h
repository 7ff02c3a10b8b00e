#pragma once

#include "kmainwindow.h"

#include <QList>

class KCommand;
class KxPluginSubWindow;
class KxROStrings;
class KxSubWindow;
class KxTaskpaneManager;
class QAction;
class QMdiSubWindow;
class QMenu;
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
    KxTaskpaneManager* taskpaneManager() const;
    // The window whose task pane state the user chose; this window itself.
    KxMainWindow* coreMainWindow();
    // The user's choice for the task pane (View > Task Pane).
    bool isTaskpaneWanted() const;

    IActionTarget* actionTarget() const override;

    // Builds the commands of every registered factory item for "KxMainWindow"
    // and places them in the menus, toolbar and tab bar corner.
    void createCommands();
    QList<KCommand*> commands() const;
    KCommand* command(const QString& className) const;

    // Print preview of the current document.
    bool isInPrintPreview() const;
    void enterPrintPreview();
    void leavePrintPreview();

    KxSubWindow* openDocument(const QString& path);
    KxSubWindow* newBlankDocument();

signals:
    void documentOpened(const QString& path);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void setupMenus();
    void placeCommand(KCommand* command);
    void updateCommands();
    void openFileDialog();
    QMdiSubWindow* addDocumentTab(KxSubWindow* doc, const QString& title);

    class Private;
    Private* d;
};
