/*
 * Arranges a tab strip along the top, an optional side pane at the right and the current
 * sub-window filling the viewport between them. The strip holds which sub-window is current; this
 * class sizes that one, shows the empty pane while there are no tabs, and asks a page before
 * closing it. Changes of size, visibility or layout arrive through the event handlers and end in
 * layoutStrip or fitCurrentSubWindow.
 */
#include "tav/kmdiarea.h"

#include "tav/kdoctabbarex.h"
#include "tav/kxpluginsubwindow.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QPointer>

#include <utility>

KMdiArea::KMdiArea(QWidget* parent) : QMdiArea(parent)
{
    // Assigned in the body: the bar's construction already sends events
    // through eventFilter, which compares against m_tabBar.
    m_tabBar = new KDocTabbarEx(this, this);
    setViewMode(QMdiArea::SubWindowView);
    // Sub-windows are never maximized: a maximized one would take the
    // hidden ones with it into view when another is activated.
    setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    m_tabBar->installEventFilter(this);
    connect(m_tabBar, &KDocTabbarEx::tabsChanged, this, &KMdiArea::updateEmptyPane);
    layoutStrip();
}

KMdiArea::~KMdiArea()
{
    // The bar goes first: the sub-windows die later with the viewport, and
    // none of them may become current in an area that is half destroyed.
    delete std::exchange(m_tabBar, nullptr);
}

KDocTabbarEx* KMdiArea::tabBarEx() const
{
    return m_tabBar;
}

QMdiSubWindow* KMdiArea::addTabSubWindow(QWidget* widget, const QString& title, bool makeCurrent)
{
    auto* sub = new QMdiSubWindow(nullptr, Qt::SubWindow | Qt::FramelessWindowHint);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->setWidget(widget);
    sub->setWindowTitle(title);
    // Hidden before it joins the area; insertSubWindow shows it if it becomes current, which a
    // first tab does even with makeCurrent false.
    sub->hide();
    addSubWindow(sub);
    m_tabBar->insertSubWindow(m_tabBar->count(), sub, makeCurrent);
    return sub;
}

QMdiSubWindow* KMdiArea::currentSubWindow() const
{
    return m_tabBar->currentSubWindow();
}

// Hides QMdiArea's non-virtual function of the same name, as currentSubWindow does: a call through
// a QMdiArea pointer gets the base class's answer, not the strip's.
QMdiSubWindow* KMdiArea::activeSubWindow() const
{
    return m_tabBar->currentSubWindow();
}

bool KMdiArea::closeTab(QMdiSubWindow* subWindow)
{
    if (!subWindow)
        return false;
    // A plugin page runs its own close and its answer is passed on; the steps below serve other
    // content.
    if (auto* page = qobject_cast<KxPluginSubWindow*>(subWindow->widget()))
        return page->close();
    if (QWidget* w = subWindow->widget()) {
        // The content can keep its tab by ignoring this event. A sub-window without content is
        // closed unasked.
        QCloseEvent ask;
        QCoreApplication::sendEvent(w, &ask);
        if (!ask.isAccepted())
            return false;
    }
    m_tabBar->removeTab(subWindow);
    subWindow->hide();
    // Deferred, since this may run inside the strip's own close signal. removeTab has already cut
    // the destroyed connection, so the deletion does not reach forget.
    subWindow->deleteLater();
    return true;
}

bool KMdiArea::closeAllTabs()
{
    // Collected first because closing shifts the indices: after A of A, B, C goes, B is at 0 and a
    // counting loop would skip it. A QPointer turns null if closing one page destroys another.
    QList<QPointer<QMdiSubWindow>> subs;
    for (int i = 0; i < m_tabBar->count(); ++i)
        subs << m_tabBar->subWindowAt(i);
    bool all = true;
    for (const QPointer<QMdiSubWindow>& sub : qAsConst(subs)) {
        // A refusal makes the result false but does not stop the loop; the remaining tabs are
        // still asked.
        if (sub && m_tabBar->indexOf(sub) >= 0 && !closeTab(sub))
            all = false;
    }
    return all;
}

void KMdiArea::fitCurrentSubWindow()
{
    if (QMdiSubWindow* sub = m_tabBar->currentSubWindow())
        sub->setGeometry(viewport()->rect());
}

bool KMdiArea::viewportEvent(QEvent* event)
{
    const bool result = QMdiArea::viewportEvent(event);
    // New margins from layoutStrip resize the viewport while the area keeps its size, so pages are
    // fitted on the viewport's resize.
    if (event->type() == QEvent::Resize) {
        fitCurrentSubWindow();
        if (m_emptyPane)
            m_emptyPane->setGeometry(viewport()->rect());
    }
    return result;
}

void KMdiArea::resizeEvent(QResizeEvent* event)
{
    QMdiArea::resizeEvent(event);
    layoutStrip();
}

void KMdiArea::setSidePane(QWidget* pane)
{
    if (m_sidePane)
        m_sidePane->removeEventFilter(this);
    m_sidePane = pane;
    if (pane) {
        if (pane->parentWidget() != this) {
            const bool hidden = pane->isHidden();
            pane->setParent(this);
            // A change of parent hides the pane, so its earlier state is put back.
            pane->setVisible(!hidden);
        }
        pane->installEventFilter(this);
    }
    layoutStrip();
}

void KMdiArea::setEmptyPane(QWidget* pane)
{
    if (m_emptyPane && m_emptyPane != pane)
        m_emptyPane->hide();
    m_emptyPane = pane;
    if (pane) {
        pane->setParent(viewport());
        pane->setGeometry(viewport()->rect());
    }
    updateEmptyPane();
}

void KMdiArea::updateEmptyPane()
{
    if (!m_emptyPane || !m_tabBar)
        return;
    const bool empty = m_tabBar->count() == 0;
    // The pane is already as wanted: shown with no tabs, or hidden with at least one.
    if (empty == !m_emptyPane->isHidden())
        return;
    if (empty) {
        m_emptyPane->setGeometry(viewport()->rect());
        m_emptyPane->raise();
    }
    m_emptyPane->setVisible(empty);
}

bool KMdiArea::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((watched == m_tabBar && type == QEvent::LayoutRequest)
        || (watched == m_sidePane && (type == QEvent::ShowToParent || type == QEvent::HideToParent || type == QEvent::LayoutRequest)))
        layoutStrip();
    return QMdiArea::eventFilter(watched, event);
}

void KMdiArea::layoutStrip()
{
    if (!m_tabBar)
        return;
    const int h = m_tabBar->sizeHint().height();
    QWidget* side = m_sidePane && !m_sidePane->isHidden() ? m_sidePane.data() : nullptr;
    const int w = side ? qMax(side->sizeHint().width(), side->minimumWidth()) : 0;
    // In an area of 1000 by 700 with a strip 30 high and a pane 200 wide, the strip gets 1000 by
    // 30, and the pane 200 by 670 at (800, 30).
    setViewportMargins(0, h, w, 0);
    m_tabBar->setGeometry(0, 0, width(), h);
    m_tabBar->raise();
    if (side)
        side->setGeometry(width() - w, h, w, height() - h);
}
