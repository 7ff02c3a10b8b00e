/*
 * Shows, hides and queries one pane, and tolerates a null one.
 */
#include "tav/kxtaskpanemanager.h"

#include <QWidget>

KxTaskpaneManager::KxTaskpaneManager(QWidget* pane, QObject* parent) : QObject(parent), m_pane(pane) {}

void KxTaskpaneManager::showTaskpane(bool show)
{
    if (m_pane)
        m_pane->setVisible(show);
}

bool KxTaskpaneManager::isTaskpaneVisible() const
{
    // isHidden() ignores an unshown parent, unlike isVisible().
    return m_pane && !m_pane->isHidden();
}
