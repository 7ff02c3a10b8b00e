#pragma once

#include <QLoggingCategory>

// The web view's log ("homepage.web").
Q_DECLARE_LOGGING_CATEGORY(lcWeb)
