#pragma once

// The shell framework's zip functions.

#include "tav/tavglobal.h"

#include <QString>
#include <QStringList>

#include <memory>

class KZipStream;

namespace tav {

// Number of entries of the archive at zipPath; -1 when the file is missing,
// unreadable or not a zip archive.
TAV_EXPORT qint64 GetZipFileCount(const QString& zipPath);

// Sets *names to the archive's entry names in index order (UTF-8 names as
// they are, others decoded from the legacy code page). False, with an empty
// list, when the archive cannot be read.
TAV_EXPORT bool GetZipFileList(const QString& zipPath, QStringList* names);

// A stream over the bytes of entry index of list, a list that GetZipFileList
// gave for this archive. Null when the archive cannot be read, index is out
// of range, or the archive no longer has that entry at that index.
// Include "tav/kzipstream.h" to use the result.
TAV_EXPORT std::unique_ptr<KZipStream> ExtractFile(const QString& zipPath, const QStringList& list,
                                                   int index);

} // namespace tav
