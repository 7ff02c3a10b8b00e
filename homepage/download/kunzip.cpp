#include "download/kunzip.h"

#include "download/downloadlog.h"

#include "tav/kzipstream.h"
#include "tav/tavzip.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSaveFile>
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
    if (tav::GetZipFileCount(zipFile) != 1)
        return false;

    QStringList list;
    if (!tav::GetZipFileList(zipFile, &list)) {
        traceFailure(__LINE__);
        return false;
    }
    const std::unique_ptr<KZipStream> stream = tav::ExtractFile(zipFile, list, 0);
    if (!stream) {
        traceFailure(__LINE__);
        return false;
    }

    QSaveFile target(targetFile);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        qCWarning(lcDownload) << "cannot write" << targetFile << target.errorString();
        return false;
    }
    if (!stream->seekToStart()) {
        qCWarning(lcDownload) << "cannot read" << zipFile;
        target.cancelWriting();
        return false;
    }

    std::vector<char> buffer(ChunkSize);
    KZipStream::Status status = KZipStream::More;
    while (status == KZipStream::More) {
        qint64 read = 0;
        status = stream->read(buffer.data(), ChunkSize, &read);
        if (status == KZipStream::Error) {
            qCWarning(lcDownload) << "damaged entry in" << zipFile;
            target.cancelWriting();
            return false;
        }
        if (read == 0)
            break;
        if (target.write(buffer.data(), read) != read) {
            qCWarning(lcDownload) << "cannot write" << targetFile << target.errorString();
            target.cancelWriting();
            return false;
        }
    }
    if (!target.commit()) {
        qCWarning(lcDownload) << "cannot write" << targetFile << target.errorString();
        return false;
    }
    return true;
}

namespace {
// The store's name of the category, and the source of the folder's translations.
const char* const kFileSetCategory = QT_TRANSLATE_NOOP("", "模板合集");
} // namespace

QString fileSetFolderName()
{
    return QCoreApplication::translate(nullptr, kFileSetCategory);
}

QString categoryDownloadFolder(const QString& storeFolder)
{
    return storeFolder == QString::fromUtf8(kFileSetCategory) ? fileSetFolderName() : storeFolder;
}

bool isFileSetPath(const QString& path)
{
    // The names are matched literally, whatever a translation holds. The
    // store's own name is the folder of every collection downloaded before
    // the translated name existed, and under the Chinese interface.
    const QString translated = QRegularExpression::escape(fileSetFolderName());
    const QString store = QRegularExpression::escape(QString::fromUtf8(kFileSetCategory));
    const QRegularExpression re(QStringLiteral("[\\\\/](?:") + translated + QLatin1Char('|') + store
                                + QStringLiteral(")[\\\\/][^\\\\/]+$"));
    return path.indexOf(re) >= 0;
}
