#pragma once

#include "tav/kxlogging.h"

// "homepage.config": the address set, the user options and the product identity.
KX_DECLARE_LOGGING_CATEGORY(lcHomepageConfig)
