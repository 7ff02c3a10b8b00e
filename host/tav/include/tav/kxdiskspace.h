#pragma once

#include "tav/tavglobal.h"

#include <QString>

// Free space on the file system that holds a path.
class TAV_EXPORT KxDiskSpace
{
public:
    // Bytes the calling user may still write there (not those kept for the
    // administrator); -1 when the path cannot be asked about.
    static qint64 bytesAvailable(const QString& path);
};
