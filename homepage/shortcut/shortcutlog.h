#pragma once

#include "tav/kxlogging.h"

// The desktop shortcut subsystem's log ("homepage.shortcut").
KX_DECLARE_LOGGING_CATEGORY(lcShortcut)
