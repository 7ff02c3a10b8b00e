#pragma once

#include <QLoggingCategory>

// Every logging category of the suite is declared and defined through these,
// so that all of them log alike: warnings and worse by default, debug and
// info messages when QT_LOGGING_RULES or QT_LOGGING_CONF turn them on
// ("homepage.download.debug=true").
#define KX_DECLARE_LOGGING_CATEGORY(name) Q_DECLARE_LOGGING_CATEGORY(name)
#define KX_LOGGING_CATEGORY(name, category) Q_LOGGING_CATEGORY(name, category, QtWarningMsg)
