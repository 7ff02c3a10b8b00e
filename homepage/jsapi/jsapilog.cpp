/*
 * Holds the one definition behind the log category its header declares.
 */
#include "jsapi/jsapilog.h"

KX_LOGGING_CATEGORY(lcJsApi, "homepage.jsapi")
