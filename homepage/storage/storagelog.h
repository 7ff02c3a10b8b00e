#pragma once

#include "tav/kxlogging.h"

// "homepage.db": the page store, one warning per failed statement.
KX_DECLARE_LOGGING_CATEGORY(lcHomepageDb)
