/*
 * Defines the log category that the web view's warnings go to.
 */
#include "web/weblog.h"

KX_LOGGING_CATEGORY(lcWeb, "homepage.web")
