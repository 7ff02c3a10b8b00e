#pragma once

#include <QtGlobal>

// One entry of the shell's command table.
struct tagTavCmdItem
{
    const char* name;
    quint32 identifier;
    quint16 command;
    quint32 flags;    // bit 4: the command answers the state probe (high word 0x0203)
};
