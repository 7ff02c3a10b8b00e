#pragma once

#include "tav/tavglobal.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class KDocTabbar;
class KMdiArea;
class QHBoxLayout;
class QMdiSubWindow;

// The strip above the document area: a KDocTabbar whose tabs follow the
// area's sub-windows in order, and a corner for buttons. The current tab's
// sub-window is the only one shown; the others stay hidden, so their pages
// get no Show event until they come to the front.
class TAV_EXPORT KDocTabbarEx : public QWidget
{
    Q_OBJECT
public:
    explicit KDocTabbarEx(KMdiArea* area, QWidget* parent = nullptr);
    ~KDocTabbarEx() override;

    int count() const;
    QMdiSubWindow* subWindowAt(int index) const;
    int indexOf(QMdiSubWindow* subWindow) const;
    // Takes the tab out of the bar; the sub-window stays in the area, hidden.
    void removeTab(QMdiSubWindow* subWindow);
    // Puts the sub-window's tab at index (clamped); makes it current when
    // activate is true or when it is the only tab.
    void insertSubWindow(int index, QMdiSubWindow* subWindow, bool activate);
    void addCornerWidget(QWidget* widget);
    KDocTabbar* tabbar() const;
    QMdiSubWindow* currentSubWindow() const;
    void setCurrentSubWindow(QMdiSubWindow* subWindow);

signals:
    // After the current tab changed (null: no tab left).
    void currentSubWindowChanged(QMdiSubWindow* subWindow);
    // A tab was added, removed, moved or changed its caption.
    void tabsChanged();

private:
    void onCurrentChanged(int index);
    void onCloseRequested(int index);
    void onTabMoved(int from, int to);
    void syncTitle(QMdiSubWindow* subWindow);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showOnly(QMdiSubWindow* subWindow);
    void forget(QMdiSubWindow* subWindow);

    QPointer<KMdiArea> m_area;
    KDocTabbar* m_tabbar;
    QHBoxLayout* m_corner;
    QList<QMdiSubWindow*> m_subWindows;
    // Always one of m_subWindows or null; forget() clears it.
    QMdiSubWindow* m_current = nullptr;
    bool m_syncing = false;
};
