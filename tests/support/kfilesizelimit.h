#pragma once

#include <QtGlobal>

#include <sys/resource.h>

// Limits the size of the files this process writes, for as long as it lives,
// so that a write fails part-way (EFBIG) as on a full disk. SIGXFSZ is
// ignored meanwhile; by default it would end the process.
class KFileSizeLimit
{
public:
    explicit KFileSizeLimit(rlim_t bytes);
    ~KFileSizeLimit();
    bool ok() const { return m_ok; }

private:
    Q_DISABLE_COPY(KFileSizeLimit)

    rlimit m_saved {};
    void (*m_oldHandler)(int) = nullptr;
    bool m_ok = false;
};
