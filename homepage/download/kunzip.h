#pragma once

#include "download/kdiskbudget.h"
#include "download/kdownloadfailure.h"

#include <QString>

class KxSaveFile;

// Unpacks the zipped copy of a single template.
class KUnzip
{
public:
    // Entries larger than this, or unpacking to more than MaxRatio times
    // their packed size, are refused before anything is written.
    static constexpr qint64 MaxEntrySize = qint64(2) << 30;
    static constexpr qint64 MaxRatio = 200;

    struct Options
    {
        // Lower-case hexadecimal MD5 that the entry must have; empty: any.
        QString md5;
        // Empty: the file system's own figures.
        KFreeSpaceSource freeSpace;
    };

    // Extracts the only entry of the archive zipFile into targetFile.
    // Archives with no entry or several are refused before anything is
    // written. The entry is written beside the target and replaces it only
    // once complete: on failure an existing target stays as it was and no
    // partial file remains. The archive itself is never changed.
    static bool Unzip(const QString& zipFile, const QString& targetFile);
    // The same, saying why it failed (reason None on success), with the
    // size bounds above, a free-space reserve in the target's folder and
    // an optional checksum. md5, when given, receives the entry's checksum.
    static KDownloadFailure extract(const QString& zipFile, const QString& targetFile, const Options& options,
                                    QString* md5 = nullptr);
    // The same into target, opened here when it is not open yet, and left
    // for the caller to commit; on failure it is cancelled.
    static KDownloadFailure extract(const QString& zipFile, KxSaveFile& target, const Options& options,
                                    QString* md5 = nullptr);
};

// Why a template file could not be written, as the failure notice tells it:
// a full disk or quota is the free-space reason.
KDownloadFailure::Reason writeFailureReason(const KxSaveFile& file);
