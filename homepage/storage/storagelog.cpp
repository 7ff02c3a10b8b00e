#include "storage/storagelog.h"

KX_LOGGING_CATEGORY(lcHomepageDb, "homepage.db")
