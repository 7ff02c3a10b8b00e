#include "tavlog.h"

KX_LOGGING_CATEGORY(lcTavShell, "tav.shell")
