#pragma once

#include <QtGlobal>

// One entry of the shell's command table.
struct tagTavCmdItem
{
    const char* name;
    quint32 identifier;
    quint16 command;
    quint32 flags;
};

// Flag of a command that answers the state probe (request 0x0203 in the high
// word of IActionTarget::sendCommand's code).
constexpr quint32 TavCmdAnswersStateProbe = 0x4;
// Request kinds, the high word of a code.
constexpr quint32 TavCmdPlainRequest = 0x0000;
constexpr quint32 TavCmdStateProbeRequest = 0x0203;
constexpr quint32 TavCmdFinishRequest = 0xFFFF;

// The code IActionTarget::sendCommand takes: request kind and command number.
constexpr quint32 tavCmdCode(quint32 request, quint16 command)
{
    return (request << 16) | command;
}
