#pragma once

#include "klogcapture.h"

// The lines of the "homepage.db" category: each must be a line of its own,
// at warning level, which the marks show when it is not.
class DbLogCapture : public KLogCapture
{
public:
    DbLogCapture() : KLogCapture("homepage.db", QString(), MarkOtherLevels | MarkLineFeeds) {}
};
