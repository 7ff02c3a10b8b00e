#pragma once

#include <QString>

#include <optional>

// What a listing needs of a file, in one look at it: QFileInfo gives the
// time only as local time, whose conversion costs more than the look itself
// in a folder of thousands of files.
struct KxFileStatus
{
    bool regular = false;
    // Milliseconds since the epoch (UTC).
    qint64 modifiedMs = 0;

    // Following links; none when the path names nothing that can be looked at.
    static std::optional<KxFileStatus> of(const QString& path);
};
