/*
 * Fills the status from a single stat call; a failed call gives nullopt.
 */
#include "kxfilestatus.h"

#include <QFile>

#include <sys/stat.h>

std::optional<KxFileStatus> KxFileStatus::of(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    KxFileStatus status;
    status.regular = S_ISREG(st.st_mode);
    // 12 s and 345678901 ns give 12345 ms: the rest is cut off.
    status.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    return status;
}
