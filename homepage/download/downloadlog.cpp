/*
 * Defines the download log category, with warnings and above enabled by default.
 */
#include "download/downloadlog.h"

Q_LOGGING_CATEGORY(lcDownload, "homepage.download", QtWarningMsg)
