#pragma once

#include "tavglobal.h"

#include <QMdiArea>

class KDocTabbarEx;

// The document area: one tab per sub-window, only the current one visible.
class TAV_EXPORT KMdiArea : public QMdiArea
{
    Q_OBJECT
public:
    explicit KMdiArea(QWidget* parent = nullptr);
    ~KMdiArea() override;

    KDocTabbarEx* tabBarEx() const;
    // Adds a sub-window as a new tab at the end; makes it current when asked.
    QMdiSubWindow* addTabSubWindow(QWidget* widget, const QString& title, bool makeCurrent);

private:
    KDocTabbarEx* m_tabBar;
};
