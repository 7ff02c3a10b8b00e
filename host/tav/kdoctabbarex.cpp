/*
 * Pairs a tab bar with a list of sub-windows, index for index, and shows the sub-window of the
 * current tab in place of the one shown before. Inserting, removing and forgetting change the list
 * and the bar together under m_syncing, which mutes the bar's currentChanged until both sides
 * agree; showOnly then makes the switch. A click on a close button goes to the area, which decides
 * whether the tab goes. tabsChanged reports a new count, order or title.
 */
#include "tav/kdoctabbarex.h"

#include "tav/kdoctabbar.h"
#include "tav/kmdiarea.h"
#include "tav/kxpluginsubwindow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QMdiSubWindow>
#include <QVariant>

namespace {
// Dynamic property of a sub-window that syncTitle copies to the tab's tooltip; setting it raises
// DynamicPropertyChange, which eventFilter answers with a refresh.
const char kTabToolTip[] = "tabToolTip";

KxPluginSubWindow* pluginPage(QMdiSubWindow* subWindow)
{
    return subWindow ? qobject_cast<KxPluginSubWindow*>(subWindow->widget()) : nullptr;
}
} // namespace

KDocTabbarEx::KDocTabbarEx(KMdiArea* area, QWidget* parent)
    : QWidget(parent), m_area(area), m_tabbar(new KDocTabbar(this)), m_corner(new QHBoxLayout)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_tabbar, 1);
    m_corner->setContentsMargins(2, 0, 2, 0);
    m_corner->setSpacing(2);
    // m_corner was made without a parent; addLayout hands it to the outer layout, which owns it
    // from here.
    layout->addLayout(m_corner);
    setAccessibleName(tr("Tab Strip"));

    connect(m_tabbar, &QTabBar::currentChanged, this, &KDocTabbarEx::onCurrentChanged);
    connect(m_tabbar, &QTabBar::tabCloseRequested, this, &KDocTabbarEx::onCloseRequested);
    connect(m_tabbar, &QTabBar::tabMoved, this, &KDocTabbarEx::onTabMoved);
}

KDocTabbarEx::~KDocTabbarEx()
{
    // KMdiArea deletes the bar before its sub-windows, so they must be detached here, or their
    // later events and destruction would still aim at this object.
    m_syncing = true;
    for (QMdiSubWindow* sub : qAsConst(m_subWindows)) {
        sub->removeEventFilter(this);
        disconnect(sub, nullptr, this, nullptr);
    }
}

int KDocTabbarEx::count() const
{
    return m_subWindows.size();
}

QMdiSubWindow* KDocTabbarEx::subWindowAt(int index) const
{
    return m_subWindows.value(index, nullptr);
}

int KDocTabbarEx::indexOf(QMdiSubWindow* subWindow) const
{
    return m_subWindows.indexOf(subWindow);
}

void KDocTabbarEx::removeTab(QMdiSubWindow* subWindow)
{
    const int index = indexOf(subWindow);
    if (index < 0)
        return;
    subWindow->removeEventFilter(this);
    disconnect(subWindow, &QObject::destroyed, this, nullptr);
    m_syncing = true;
    m_subWindows.removeAt(index);
    m_tabbar->removeTab(index);
    m_syncing = false;
    // The bar chose its new current tab while m_syncing muted onCurrentChanged, so the switch is
    // made up for here. Removing a tab in the background finds m_current unchanged and does
    // nothing; removing the last one gives index -1, thus null, and hides the old page.
    showOnly(subWindowAt(m_tabbar->currentIndex()));
    subWindow->hide();
    emit tabsChanged();
}

void KDocTabbarEx::insertSubWindow(int index, QMdiSubWindow* subWindow, bool activate)
{
    if (!subWindow || m_subWindows.contains(subWindow))
        return;
    if (m_area && !m_area->subWindowList().contains(subWindow)) {
        subWindow->hide();
        m_area->addSubWindow(subWindow);
    }
    // Both sides must get the same position, and QTabBar would append at -1. Clamped, -1 becomes
    // 0, and 9 in a strip of three becomes 3.
    index = qBound(0, index, m_subWindows.size());
    subWindow->installEventFilter(this);
    // The captured pointer serves forget as a key to look up, not as an object to call.
    connect(subWindow, &QObject::destroyed, this, [this, subWindow] { forget(subWindow); });

    m_syncing = true;
    m_subWindows.insert(index, subWindow);
    m_tabbar->insertTab(index, subWindow->windowTitle());
    if (activate)
        m_tabbar->setCurrentIndex(index);
    m_syncing = false;
    syncTitle(subWindow);
    // The bar is asked, not the activate flag: the first tab of an empty strip becomes current by
    // itself, even with activate false, and must be shown.
    QMdiSubWindow* current = subWindowAt(m_tabbar->currentIndex());
    if (current != subWindow)
        subWindow->hide();
    showOnly(current);
    emit tabsChanged();
}

void KDocTabbarEx::addCornerWidget(QWidget* widget)
{
    if (widget)
        m_corner->addWidget(widget);
}

KDocTabbar* KDocTabbarEx::tabbar() const
{
    return m_tabbar;
}

QMdiSubWindow* KDocTabbarEx::currentSubWindow() const
{
    return m_current;
}

void KDocTabbarEx::setCurrentSubWindow(QMdiSubWindow* subWindow)
{
    const int index = indexOf(subWindow);
    if (index >= 0)
        m_tabbar->setCurrentIndex(index);
}

void KDocTabbarEx::onCurrentChanged(int index)
{
    if (!m_syncing)
        showOnly(subWindowAt(index));
}

void KDocTabbarEx::onCloseRequested(int index)
{
    if (QMdiSubWindow* sub = subWindowAt(index)) {
        if (m_area)
            m_area->closeTab(sub);
    }
}

void KDocTabbarEx::onTabMoved(int from, int to)
{
    // Follows the bar's own move: A, B, C moved from 0 to 2 becomes B, C, A. The page on show
    // stays the same, so showOnly is not needed.
    if (from >= 0 && from < m_subWindows.size() && to >= 0 && to < m_subWindows.size())
        m_subWindows.move(from, to);
    emit tabsChanged();
}

void KDocTabbarEx::syncTitle(QMdiSubWindow* subWindow)
{
    const int index = indexOf(subWindow);
    if (index < 0)
        return;
    m_tabbar->setTabText(index, subWindow->windowTitle());
    m_tabbar->setTabIcon(index, subWindow->windowIcon());
    m_tabbar->setTabToolTip(index, subWindow->property(kTabToolTip).toString());
}

bool KDocTabbarEx::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::WindowTitleChange:
    case QEvent::WindowIconChange:
    case QEvent::DynamicPropertyChange:
        if (auto* sub = qobject_cast<QMdiSubWindow*>(watched)) {
            syncTitle(sub);
            if (event->type() == QEvent::WindowTitleChange)
                emit tabsChanged();
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Hides the old page before the new one is shown and activated, so that a
// page's activation handler already sees itself as the area's current window.
void KDocTabbarEx::showOnly(QMdiSubWindow* subWindow)
{
    QMdiSubWindow* old = m_current;
    if (old == subWindow)
        return;
    // Set before the calls below, because fitCurrentSubWindow asks this bar for its current
    // sub-window and would otherwise size the old one.
    m_current = subWindow;
    if (old) {
        old->hide();
        if (KxPluginSubWindow* page = pluginPage(old))
            page->setActive(false);
    }
    if (subWindow) {
        if (m_area) {
            m_area->fitCurrentSubWindow();
            subWindow->show();
            m_area->setActiveSubWindow(subWindow);
        } else {
            subWindow->show();
        }
        if (QWidget* w = subWindow->widget())
            w->setFocus();
        if (KxPluginSubWindow* page = pluginPage(subWindow))
            page->setActive(true);
    }
    emit currentSubWindowChanged(subWindow);
}

void KDocTabbarEx::forget(QMdiSubWindow* subWindow)
{
    const int index = m_subWindows.indexOf(subWindow);
    if (index < 0)
        return;
    // The sub-window is being destroyed: never touch it or its page again.
    if (m_current == subWindow)
        m_current = nullptr;
    m_syncing = true;
    m_subWindows.removeAt(index);
    m_tabbar->removeTab(index);
    m_syncing = false;
    // If a background tab died, next equals m_current and showOnly returns at once. With no tab
    // left, m_current is already null, so showOnly(nullptr) would return without a signal; it is
    // emitted directly instead.
    QMdiSubWindow* next = subWindowAt(m_tabbar->currentIndex());
    if (next)
        showOnly(next);
    else
        emit currentSubWindowChanged(nullptr);
    emit tabsChanged();
}
