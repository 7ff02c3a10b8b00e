#include "shortcut/shortcutlog.h"

KX_LOGGING_CATEGORY(lcShortcut, "homepage.shortcut")
