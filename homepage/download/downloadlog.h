#pragma once

#include <QLoggingCategory>

// The template download subsystem's log ("homepage.download").
Q_DECLARE_LOGGING_CATEGORY(lcDownload)
