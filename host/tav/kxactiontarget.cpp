/*
 * Answers requests for table commands: the low word of the code must match the entry found by
 * identifier, and the high word names the request, so 0x02030005 is request 0x0203 for command 5.
 */
#include "kxactiontarget.h"

#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/tav.h"
#include "tav/tavcmditem.h"

// The flag is kept apart from the pointer: a given window that has since been destroyed answers 0
// and is not replaced by the current one.
KxActionTarget::KxActionTarget(KxMainWindow* window) : m_forCurrent(window == nullptr), m_window(window) {}

bool KxActionTarget::sendCommand(quint32 identifier, quint32 code, quintptr argument, quint32* answer)
{
    Q_UNUSED(argument);
    if (answer)
        *answer = 0;
    const tagTavCmdItem* item = tav::findTavCmdById(identifier);
    if (!item || item->command != (code & 0xffff))
        return false;
    if ((code >> 16) == TavCmdStateProbeRequest && (item->flags & TavCmdAnswersStateProbe)) {
        KxMainWindow* window = m_window;
        if (m_forCurrent && KxApplication::instance())
            window = KxApplication::instance()->currentMainWindow();
        if (answer && window && window->isInPrintPreview())
            *answer = 1;
    }
    return true;
}
