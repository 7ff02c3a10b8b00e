/*
 * Opens, activates and closes one plugin tab, and hides or restores the task pane as the tab is
 * activated or deactivated. openWindow calls createTabWindow, which a subclass overrides to fill
 * m_subWindow, and then initContent if a tab resulted; both hooks are empty here. A non-null
 * m_subWindow marks the tab as open, and the methods that act on the tab test it first.
 */
#include "tab/khomepagewindow.h"

#include "web/kwebview.h"

#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxsubwindow.h"
#include "tav/kxtaskpanemanager.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QStyle>

namespace {
// A style that answers this hint with 2013 keeps the task pane as it is.
const QStyle::StyleHint TaskpaneStyleHint = QStyle::StyleHint(QStyle::SH_CustomBase + 4);

KxMainWindow* holdingMainWindow(KxPluginSubWindow* subWindow)
{
    if (!subWindow || !KxApplication::instance())
        return nullptr;
    return KxApplication::instance()->findRelativeMainWindowX(subWindow);
}

bool styleKeepsTaskpane()
{
    return QApplication::style()->styleHint(TaskpaneStyleHint, nullptr, nullptr, nullptr) == 2013;
}
} // namespace

KHomepageWindow::KHomepageWindow(KHomepageServices* services)
    : QObject(nullptr)
    , m_services(services)
{
}

KHomepageWindow::~KHomepageWindow() = default;

bool KHomepageWindow::hasWindow() const
{
    return m_subWindow != nullptr;
}

bool KHomepageWindow::isWindowActive() const
{
    return m_subWindow && m_subWindow->isActive();
}

void KHomepageWindow::activateWindow()
{
    if (m_subWindow)
        m_subWindow->activate();
}

void KHomepageWindow::openWindow()
{
    if (m_subWindow)
        return;
    createTabWindow();
    // createTabWindow may leave m_subWindow null, as the base version does; the content is then
    // not set up.
    if (m_subWindow)
        initContent();
}

void KHomepageWindow::closeWindow()
{
    if (!m_subWindow)
        return;
    // Loading is stopped while m_view is still set. All three pointers are cleared afterwards, so
    // a second call returns at once and openWindow can make a new tab.
    if (m_view)
        m_view->stop();
    m_subWindow->close();
    m_subWindow = nullptr;
    m_view = nullptr;
    m_waitView = nullptr;
}

KxPluginSubWindow* KHomepageWindow::subWindow() const
{
    return m_subWindow;
}

void KHomepageWindow::setTabTitle(const QString& title)
{
    if (m_subWindow && m_subWindow->parentWidget())
        m_subWindow->parentWidget()->setWindowTitle(title);
}

void KHomepageWindow::initContent()
{
}

void KHomepageWindow::createTabWindow()
{
}

void KHomepageWindow::windowActivateEvent()
{
    KxMainWindow* mainWindow = holdingMainWindow(m_subWindow);
    if (!mainWindow || styleKeepsTaskpane())
        return;
    if (KMdiArea* area = mainWindow->getMdiArea()) {
        // The pane is left alone while the current tab holds a KxSubWindow; with no current tab,
        // or another kind of widget in it, the pane is hidden.
        QMdiSubWindow* current = area->currentSubWindow();
        if (current && qobject_cast<KxSubWindow*>(current->widget()))
            return;
    }
    if (KxTaskpaneManager* panes = mainWindow->taskpaneManager())
        panes->showTaskpane(false);
}

void KHomepageWindow::windowDeactivateEvent()
{
    KxMainWindow* mainWindow = holdingMainWindow(m_subWindow);
    if (!mainWindow || styleKeepsTaskpane())
        return;
    // The core main window decides whether the pane comes back; without one it stays hidden.
    KxMainWindow* core = mainWindow->coreMainWindow();
    if (KxTaskpaneManager* panes = mainWindow->taskpaneManager())
        panes->showTaskpane(core ? core->isTaskpaneWanted() : false);
}
