/*
 * Defines the logging category that the web code's warnings use.
 */
#include "web/weblog.h"

Q_LOGGING_CATEGORY(lcWeb, "homepage.web")
