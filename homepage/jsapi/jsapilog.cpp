/*
 * Defines lcJsApi once; a second definition would fail to link.
 */
#include "jsapi/jsapilog.h"

Q_LOGGING_CATEGORY(lcJsApi, "homepage.jsapi")
