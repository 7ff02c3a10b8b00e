#pragma once

#include <QLoggingCategory>

// The desktop shortcut subsystem's log ("homepage.shortcut").
Q_DECLARE_LOGGING_CATEGORY(lcShortcut)
