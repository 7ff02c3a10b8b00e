#pragma once

#include <QLoggingCategory>

// The page API's log ("homepage.jsapi").
Q_DECLARE_LOGGING_CATEGORY(lcJsApi)
