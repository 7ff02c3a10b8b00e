#pragma once

#include "tav/kxlogging.h"

// "homepage.shell": documents and addresses handed to the suite and the system.
KX_DECLARE_LOGGING_CATEGORY(lcShell)
