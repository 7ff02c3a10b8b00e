/*
 * Defines the log category that the cloud client's warnings go to.
 */
#include "driftcaselog.h"

KX_LOGGING_CATEGORY(lcDriftcase, "driftcase")
