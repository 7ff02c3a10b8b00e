#pragma once

#include "tav/kxlogging.h"

// The page API's log ("homepage.jsapi").
KX_DECLARE_LOGGING_CATEGORY(lcJsApi)
