/*
 * Defines the logging category that the purge code warns through.
 */
#include "plugin/pluginlog.h"

KX_LOGGING_CATEGORY(lcPlugin, "homepage.plugin")
