/*
 * Makes writes in a folder fail for real, through a tmpfs that is filled up or through a file size
 * limit. The constructor picks the kind and leaves the cause in m_why when it cannot be had, which
 * makes begin() return false. end() undoes begin(), and the destructor calls it while m_disk is
 * still mounted.
 */
#include "kwritefault.h"

#include "kfilesizelimit.h"
#include "ktinyfilesystem.h"

#include "tav/kxsavefile.h"

#include <QDir>
#include <QFile>

namespace {
const QString kFiller = QStringLiteral("filler");
// Room for a row's earlier files.
constexpr qint64 DiskBytes = qint64(4) << 20;
} // namespace

KWriteFault::KWriteFault(const QString& kind, const QString& folder)
    : m_folder(QDir::cleanPath(folder)), m_fullDisk(kind == QLatin1String("full-disk"))
{
    if (m_fullDisk) {
        m_disk = std::make_unique<KTinyFileSystem>(m_folder, DiskBytes);
        if (!m_disk->ok())
            m_why = QStringLiteral("no small file system to fill: ") + m_disk->reason();
    } else if (kind != QLatin1String("file-size-limit")) {
        m_why = QStringLiteral("no such write fault: ") + kind;
    } else if (!QDir().mkpath(m_folder)) {
        m_why = QStringLiteral("cannot make ") + m_folder;
    }
}

KWriteFault::~KWriteFault()
{
    end();
}

QString KWriteFault::reason() const
{
    return KxSaveFile::reasonText(m_fullDisk ? KxSaveFile::NoSpace : KxSaveFile::TooLarge);
}

bool KWriteFault::begin(qint64 allowed)
{
    if (!available())
        return false;
    if (m_fullDisk) {
        const QString filler = m_folder + QLatin1Char('/') + kFiller;
        if (!m_disk->fill(kFiller))
            return false;
        QFile file(filler);
        // Cutting the filler frees that much room: a filler of 4190208 bytes with allowed 4096 is
        // cut to 4186112. With allowed 0 it stays whole, and an allowance above its size empties
        // it.
        return allowed <= 0 || file.resize(qMax<qint64>(0, file.size() - allowed));
    }
    m_sizeLimit = std::make_unique<KFileSizeLimit>(rlim_t(qMax<qint64>(0, allowed)));
    return m_sizeLimit->ok();
}

void KWriteFault::end()
{
    if (m_fullDisk) {
        if (m_disk && m_disk->ok())
            QFile::remove(m_folder + QLatin1Char('/') + kFiller);
    } else {
        m_sizeLimit.reset();
    }
}
