#pragma once

#include "tav/tavglobal.h"

#include <QMdiArea>
#include <QPointer>

class KDocTabbarEx;

// The document area: one tab per sub-window, only the current one visible.
// The tab strip sits above the area's viewport.
class TAV_EXPORT KMdiArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit KMdiArea(QWidget* parent = nullptr);
    ~KMdiArea() override;

    KDocTabbarEx* tabBarEx() const;
    // Adds a sub-window holding widget as a new tab at the end; makes it
    // current when asked (or when it is the only tab).
    QMdiSubWindow* addTabSubWindow(QWidget* widget, const QString& title, bool makeCurrent);
    // The current tab's sub-window (what the tab bar shows), or null.
    QMdiSubWindow* currentSubWindow() const;
    QMdiSubWindow* activeSubWindow() const;
    // Closes the tab: its page is asked first (a plugin page, or a document
    // through a close event, may refuse); the sub-window is then deleted.
    // False when refused.
    bool closeTab(QMdiSubWindow* subWindow);
    // Closes every tab; false when one refused.
    bool closeAllTabs();
    // Sizes the current sub-window to the viewport.
    void fitCurrentSubWindow();
    // A pane at the right, below the tab strip, beside the documents while
    // it is not hidden. The strip spans the area either way.
    void setSidePane(QWidget* pane);
    // Shown in the documents' place, and only there, while the area holds no tab.
    void setEmptyPane(QWidget* pane);

protected:
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutStrip();
    void updateEmptyPane();

    KDocTabbarEx* m_tabBar = nullptr;
    QPointer<QWidget> m_sidePane;
    QPointer<QWidget> m_emptyPane;
};
