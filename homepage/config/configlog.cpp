/*
 * Defines the logging category that the configuration sources write to.
 */
#include "config/configlog.h"

KX_LOGGING_CATEGORY(lcHomepageConfig, "homepage.config")
