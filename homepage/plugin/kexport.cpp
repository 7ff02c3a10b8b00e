// The plugin's only exported function.

#include "plugin/khomepagestartup.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT bool getNewBlankDocFlag()
{
    const bool blank = newBlankDocFlag();
    // The shell asks right after loading the plugin, before it builds its window.
    if (!blank)
        prefetchStartupHomepage();
    return blank;
}
