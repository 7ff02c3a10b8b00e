#pragma once

#include "tav/iactiontarget.h"

#include <QPointer>

class KxMainWindow;

// The shell's action target. The state probe of a flagged command (request
// 0x0203 in the code's high word) answers 1 while the window is in print
// preview, 0 otherwise; every other request answers 0. A window of null means
// the application's current main window.
class KxActionTarget : public IActionTarget
{
public:
    explicit KxActionTarget(KxMainWindow* window);
    // False for an identifier or command number that the table does not hold.
    bool sendCommand(quint32 identifier, quint32 code, quintptr argument, quint32* answer) override;

private:
    bool m_forCurrent;
    QPointer<KxMainWindow> m_window;
};
