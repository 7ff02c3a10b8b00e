/*
 * Runs a page hosted in a QMdiSubWindow, tying its activation and closing to the tab bar of the
 * surrounding area. activate() only asks that bar to switch, while setActive() records the state
 * it is given and signals changes. Closing is first put to windowCloseEvent listeners, and a
 * refusal keeps the page open.
 */
#include "tav/kxpluginsubwindow.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"

#include <QCloseEvent>
#include <QIcon>
#include <QMdiSubWindow>
#include <QVariant>

namespace {
KDocTabbarEx* tabBarOf(QMdiSubWindow* sub)
{
    auto* area = sub ? qobject_cast<KMdiArea*>(sub->mdiArea()) : nullptr;
    return area ? area->tabBarEx() : nullptr;
}
} // namespace

KxPluginSubWindow::KxPluginSubWindow(QWidget* parent) : QWidget(parent)
{
    // Queued connections and signal spies on windowCloseEvent need the type.
    static const int closeEventType = qRegisterMetaType<QCloseEvent*>("QCloseEvent*");
    Q_UNUSED(closeEventType);
}

KxPluginSubWindow::~KxPluginSubWindow() = default;

bool KxPluginSubWindow::isActive() const
{
    return m_active;
}

void KxPluginSubWindow::activate()
{
    auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (KDocTabbarEx* bar = tabBarOf(sub))
        bar->setCurrentSubWindow(sub);
}

bool KxPluginSubWindow::close()
{
    // Stays set unless a listener refuses, so a nested or repeated call returns true without
    // emitting again.
    if (m_closing)
        return true;
    m_closing = true;
    // A new QCloseEvent starts out accepted, so without listeners the page closes; only one that
    // runs during the emit can refuse.
    QCloseEvent event;
    emit windowCloseEvent(&event);
    if (!event.isAccepted()) {
        m_closing = false;
        return false;
    }
    m_active = false;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (KDocTabbarEx* bar = tabBarOf(sub))
            bar->removeTab(sub);
        sub->hide();
        // Deferred because close() may be running inside an event handler of this sub-window.
        sub->deleteLater();
    } else {
        hide();
        deleteLater();
    }
    return true;
}

void KxPluginSubWindow::setDefaultIcon(const QIcon& icon)
{
    setWindowIcon(icon);
    if (QWidget* p = parentWidget())
        p->setWindowIcon(icon);
}

void KxPluginSubWindow::setTooltip(const QString& tooltip)
{
    if (QWidget* p = parentWidget())
        p->setProperty("tabToolTip", tooltip);
}

void KxPluginSubWindow::closeEvent(QCloseEvent* event)
{
    // QWidget::close() and the sub-window's close come here; both go the page's way.
    event->setAccepted(close());
}

void KxPluginSubWindow::setActive(bool active)
{
    if (m_active == active || m_closing)
        return;
    m_active = active;
    if (active)
        emit windowActivateEvent();
    else
        emit windowDeactivateEvent();
}
