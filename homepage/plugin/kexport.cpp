// The plugin's only exported function.

#include "plugin/khomepagestartup.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT bool getNewBlankDocFlag()
{
    return newBlankDocFlag();
}
