/*
 * Counts, lists and opens the entries of a ZIP archive with libzip. The functions share no open
 * archive: each opens it by path, and the caller carries the list from GetZipFileList() to
 * ExtractFile(), where a position in the list is the entry's index.
 */
#include "tav/tavzip.h"

#include "tav/kzipstream.h"

#include <QFile>

#include <zip.h>

namespace tav {

namespace {
struct ArchiveCloser
{
    // unique_ptr calls this only for a non-null archive.
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

Archive openArchive(const QString& zipPath)
{
    int error = 0;
    return Archive(zip_open(QFile::encodeName(zipPath).constData(), ZIP_RDONLY, &error));
}

// Appends in index order. A failure can leave part of the names behind, which GetZipFileList()
// clears.
bool readNames(zip_t* archive, QStringList* names)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count < 0)
        return false;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!name)
            return false;
        names->append(QString::fromUtf8(name));
    }
    return true;
}
} // namespace

// Returns -1 if the archive cannot be opened.
qint64 GetZipFileCount(const QString& zipPath)
{
    const Archive archive = openArchive(zipPath);
    if (!archive)
        return -1;
    return zip_get_num_entries(archive.get(), 0);
}

bool GetZipFileList(const QString& zipPath, QStringList* names)
{
    names->clear();
    const Archive archive = openArchive(zipPath);
    if (archive && readNames(archive.get(), names))
        return true;
    names->clear();
    return false;
}

std::unique_ptr<KZipStream> ExtractFile(const QString& zipPath, const QStringList& list, int index)
{
    if (index < 0 || index >= list.size())
        return nullptr;
    {
        // The list must still describe the archive: the same name at that index.
        const Archive archive = openArchive(zipPath);
        if (!archive)
            return nullptr;
        const char* name = zip_get_name(archive.get(), zip_uint64_t(index), ZIP_FL_ENC_GUESS);
        if (!name || QString::fromUtf8(name) != list.at(index))
            return nullptr;
    }
    // The handle used for the check is closed by now; the stream opens its own.
    return KZipStream::open(zipPath, index);
}

} // namespace tav
