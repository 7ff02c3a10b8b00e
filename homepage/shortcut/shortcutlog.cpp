#include "shortcut/shortcutlog.h"

Q_LOGGING_CATEGORY(lcShortcut, "homepage.shortcut", QtWarningMsg)
