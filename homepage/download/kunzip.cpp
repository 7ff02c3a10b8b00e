/*
 * Unpacks an archive's only entry into a save file, checking it before and while writing. Both
 * path-based calls lead to the extract that takes a KxSaveFile: it tests the entry count, the
 * declared sizes and the free space, then copies chunk by chunk while hashing. That extract never
 * commits; the path-based one does so after success, so a target is replaced only by a complete,
 * verified entry.
 */
#include "download/kunzip.h"

#include "download/downloadlog.h"

#include "tav/kxsavefile.h"
#include "tav/kzipstream.h"
#include "tav/tavzip.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <vector>

namespace {
constexpr qint64 ChunkSize = 65536;

void traceFailure(int line)
{
    qCWarning(lcDownload, "RV_CHECK goto exit : %s(%s@%d)", "KUnzip::Unzip", "kunzip.cpp", line);
}
} // namespace

bool KUnzip::Unzip(const QString& zipFile, const QString& targetFile)
{
    return extract(zipFile, targetFile, Options()).reason == KDownloadFailure::None;
}

KDownloadFailure KUnzip::extract(const QString& zipFile, const QString& targetFile, const Options& options,
                                 QString* md5)
{
    KxSaveFile target(targetFile);
    const KDownloadFailure failure = extract(zipFile, target, options, md5);
    if (failure.reason != KDownloadFailure::None)
        return failure;
    // Writing can still fail at this last step, so it is reported with the same reasons as a
    // failed write.
    if (!target.commit()) {
        qCWarning(lcDownload).noquote() << "cannot write" << targetFile << "-" << target.errorString();
        return {writeFailureReason(target), QFileInfo(targetFile).absolutePath()};
    }
    return {};
}

KDownloadFailure KUnzip::extract(const QString& zipFile, KxSaveFile& target, const Options& options, QString* md5)
{
    const KDownloadFailure damaged {KDownloadFailure::Damaged, QString()};
    if (tav::GetZipFileCount(zipFile) != 1)
        return damaged;

    QStringList list;
    if (!tav::GetZipFileList(zipFile, &list)) {
        traceFailure(__LINE__);
        return damaged;
    }
    const std::unique_ptr<KZipStream> stream = tav::ExtractFile(zipFile, list, 0);
    if (!stream) {
        traceFailure(__LINE__);
        return damaged;
    }

    const qint64 size = stream->size();
    const qint64 packed = stream->compressedSize();
    // Negative sizes stand for unknown ones and must go before the bounds below, which they would
    // slip through.
    if (size < 0 || packed < 0) {
        qCWarning(lcDownload) << "entry sizes unknown in" << zipFile;
        return damaged;
    }
    // The ratio is multiplied out, so a packed size of 0 needs no special case: it allows only an
    // empty entry. 1,000 packed bytes may unpack to 200,000 at most.
    if (size > MaxEntrySize || size > MaxRatio * packed) {
        qCWarning(lcDownload) << "refused an entry of" << size << "bytes packed in" << packed << "in" << zipFile;
        return {KDownloadFailure::TooLarge, QString()};
    }
    const QString targetFile = target.fileName();
    const QString folder = QFileInfo(targetFile).absolutePath();
    KDiskBudget budget(options.freeSpace, folder);
    if (!budget.fits(size))
        return {KDownloadFailure::NoSpace, folder};

    const auto cannotWrite = [&] {
        qCWarning(lcDownload).noquote() << "cannot write" << targetFile << "-" << target.errorString();
        // The reason is read before cancel(), so it cannot depend on what cancelling does to the
        // error.
        const KDownloadFailure failure {writeFailureReason(target), folder};
        target.cancel();
        return failure;
    };
    if (!target.isOpen() && !target.open(QIODevice::WriteOnly))
        return cannotWrite();
    if (!stream->seekToStart()) {
        qCWarning(lcDownload) << "cannot read" << zipFile;
        target.cancel();
        return damaged;
    }

    QCryptographicHash hash(QCryptographicHash::Md5);
    std::vector<char> buffer(ChunkSize);
    qint64 written = 0;
    KZipStream::Status status = KZipStream::More;
    // The status is tested only at the top, so bytes delivered together with the final status are
    // still written.
    while (status == KZipStream::More) {
        qint64 read = 0;
        status = stream->read(buffer.data(), ChunkSize, &read);
        // The limits above were applied to the declared size, so the data is held to it before
        // each write; otherwise an entry could understate its size and grow past them.
        if (status == KZipStream::Error || written + read > size) {
            qCWarning(lcDownload) << "damaged entry in" << zipFile;
            target.cancel();
            return damaged;
        }
        if (read == 0)
            break;
        // The space is counted again for each chunk, since other programs may fill the disk during
        // the copy.
        if (!budget.take(read)) {
            qCWarning(lcDownload) << "too little free space left in" << folder;
            target.cancel();
            return {KDownloadFailure::NoSpace, folder};
        }
        if (target.write(buffer.data(), read) != read)
            return cannotWrite();
        // The cast loses nothing: a read is at most ChunkSize, 65536 bytes.
        hash.addData(buffer.data(), int(read));
        written += read;
    }
    const QString checksum = QString::fromLatin1(hash.result().toHex());
    // toHex() gives lower-case digits and the comparison is exact, so an expected checksum with
    // upper-case letters would be reported as damage.
    if (!options.md5.isEmpty() && checksum != options.md5) {
        qCWarning(lcDownload) << "checksum mismatch for" << targetFile;
        target.cancel();
        return damaged;
    }
    // Set only once the entry has passed, before any commit; a commit that fails later leaves it
    // filled.
    if (md5)
        *md5 = checksum;
    return {};
}

KDownloadFailure::Reason writeFailureReason(const KxSaveFile& file)
{
    // Any other state, even no error at all, becomes Unwritable, so ask only after a failure.
    return file.error() == KxSaveFile::NoSpace || file.error() == KxSaveFile::OverQuota ? KDownloadFailure::NoSpace
                                                                                          : KDownloadFailure::Unwritable;
}
