#pragma once

#include <QLoggingCategory>

// "homepage.config": the address set, the user options and the product identity.
Q_DECLARE_LOGGING_CATEGORY(lcHomepageConfig)
