#include "shell/shelllog.h"

KX_LOGGING_CATEGORY(lcShell, "homepage.shell")
