#include "tav/kdoctabbar.h"

#include "tav/kdoctab.h"

KDocTabbar::KDocTabbar(QWidget* parent) : QTabBar(parent)
{
    setDocumentMode(true);
    setTabsClosable(true);
    setMovable(true);
    setExpanding(false);
    setElideMode(Qt::ElideRight);
    setUsesScrollButtons(true);
    // Connected first, so the tab objects are in order before anybody else hears of the move.
    connect(this, &QTabBar::tabMoved, this, [this](int from, int to) { m_tabs.move(from, to); });
}

KDocTabbar::~KDocTabbar() = default;

KDocTab* KDocTabbar::tabButton(int index) const
{
    return m_tabs.value(index, nullptr);
}

void KDocTabbar::tabInserted(int index)
{
    m_tabs.insert(index, new KDocTab(this));
    QTabBar::tabInserted(index);
}

void KDocTabbar::tabRemoved(int index)
{
    if (index >= 0 && index < m_tabs.size())
        delete m_tabs.takeAt(index);
    QTabBar::tabRemoved(index);
}
