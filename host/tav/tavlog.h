#pragma once

#include "tav/kxlogging.h"

KX_DECLARE_LOGGING_CATEGORY(lcTavShell)
