/*
 * Extends QTabBar with KDocTab objects that callers reach by tab index.
 */
#pragma once

#include "tav/tavglobal.h"

#include <QList>
#include <QTabBar>

class KDocTab;

class TAV_EXPORT KDocTabbar : public QTabBar
{
    Q_OBJECT
public:
    explicit KDocTabbar(QWidget* parent = nullptr);
    ~KDocTabbar() override;

    using QTabBar::tabButton;
    // The tab at index, or null.
    KDocTab* tabButton(int index) const;

protected:
    // QTabBar calls these two hooks after a tab is added or removed, but not when one is moved.
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    friend class KDocTab;
    friend class KDocTabbarEx;
    QList<KDocTab*> m_tabs;
};
