#pragma once

#include "tav/kxlogging.h"

// The web view's log ("homepage.web").
KX_DECLARE_LOGGING_CATEGORY(lcWeb)
