/*
 * Defines the logging category shared by the template download code.
 */
#include "download/downloadlog.h"

KX_LOGGING_CATEGORY(lcDownload, "homepage.download")
