/*
 * A tab finds its text through its current position in the bar's list.
 */
#include "tav/kdoctab.h"

#include "tav/kdoctabbar.h"

KDocTab::KDocTab(KDocTabbar* bar) : QObject(bar), m_bar(bar) {}

QString KDocTab::text() const
{
    return m_bar->tabText(m_bar->m_tabs.indexOf(const_cast<KDocTab*>(this)));
}
