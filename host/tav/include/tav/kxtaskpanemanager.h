#pragma once

#include "tav/tavglobal.h"

#include <QObject>

class QWidget;

// Shows or hides the main window's task pane.
class TAV_EXPORT KxTaskpaneManager : public QObject
{
    Q_OBJECT
public:
    KxTaskpaneManager(QWidget* pane, QObject* parent);

    void showTaskpane(bool show);
    bool isTaskpaneVisible() const;

private:
    QWidget* m_pane;
};
