#pragma once

#include "tav/kxlogging.h"

// "homepage.plugin": the plugin object, its commands and the start-up steps.
KX_DECLARE_LOGGING_CATEGORY(lcPlugin)
