#pragma once

#include "tav/tavglobal.h"

#include <QObject>

class QDockWidget;

// Shows or hides the main window's task pane.
class TAV_EXPORT KxTaskpaneManager : public QObject
{
    Q_OBJECT
public:
    KxTaskpaneManager(QDockWidget* pane, QObject* parent);

    void showTaskpane(bool show);
    bool isTaskpaneVisible() const;

private:
    QDockWidget* m_pane;
};
