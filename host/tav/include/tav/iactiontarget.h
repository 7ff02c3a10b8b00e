#pragma once

#include <QtGlobal>

// Receives shell commands by identifier. code is the command number in the
// low word and a request kind in the high word; answer receives the reply.
class IActionTarget
{
public:
    virtual ~IActionTarget() = default;
    virtual bool sendCommand(quint32 identifier, quint32 code, quintptr argument, quint32* answer) = 0;
};
