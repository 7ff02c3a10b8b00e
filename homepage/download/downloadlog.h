#pragma once

#include "tav/kxlogging.h"

// The template download subsystem's log ("homepage.download").
KX_DECLARE_LOGGING_CATEGORY(lcDownload)
