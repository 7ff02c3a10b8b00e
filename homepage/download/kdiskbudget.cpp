#include "download/kdiskbudget.h"

#include "tav/kxdiskspace.h"

namespace {
// Other programs write too: the file system is asked again after this much.
constexpr qint64 RequeryBytes = qint64(4) << 20;
} // namespace

KDiskBudget::KDiskBudget(const KFreeSpaceSource& source, const QString& folder)
    // A lambda, not the function's address: the type of a function pointer
    // would be exported from the module.
    : m_source(source ? source : KFreeSpaceSource([](const QString& f) { return fileSystemFreeSpace(f); }))
    , m_folder(folder)
{
}

qint64 KDiskBudget::fileSystemFreeSpace(const QString& folder)
{
    return KxDiskSpace::bytesAvailable(folder);
}

void KDiskBudget::query()
{
    // A file being written may not show yet (an unnamed temporary file), so
    // a new figure only ever lowers what is left.
    const qint64 fresh = m_source(m_folder);
    m_known = m_queried && m_known >= 0 && fresh >= 0 ? qMin(m_known, fresh) : fresh;
    m_sinceQuery = 0;
    m_queried = true;
}

bool KDiskBudget::fits(qint64 size)
{
    query();
    return m_known < 0 || m_known - size >= Reserve;
}

bool KDiskBudget::take(qint64 n)
{
    if (!m_queried || m_sinceQuery >= RequeryBytes || (m_known >= 0 && m_known - n < Reserve))
        query();
    // Unknown: the write itself tells.
    if (m_known < 0)
        return true;
    if (m_known - n < Reserve)
        return false;
    m_known -= n;
    m_sinceQuery += n;
    return true;
}
