#include "downloadlog.h"

Q_LOGGING_CATEGORY(lcDownload, "homepage.download", QtWarningMsg)
