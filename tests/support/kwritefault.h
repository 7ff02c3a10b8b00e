#pragma once

#include <QString>

#include <memory>

class KFileSizeLimit;
class KTinyFileSystem;

// A real write failure for a test row, of one of two kinds:
//   "file-size-limit": a file written past a size fails with EFBIG (RLIMIT_FSIZE);
//   "full-disk": a small file system of its own runs full (ENOSPC).
// Files go to folder() as usual; from begin(allowed) to end() a new file
// there takes at most about allowed bytes. Where the kind cannot be had
// here, available() is false and why() says so (skip the row then).
class KWriteFault
{
public:
    KWriteFault(const QString& kind, const QString& folder);
    ~KWriteFault();

    bool available() const { return m_why.isEmpty(); }
    QString why() const { return m_why; }
    QString folder() const { return m_folder; }
    bool isFullDisk() const { return m_fullDisk; }
    // The reason the suite gives for this kind of failure.
    QString reason() const;

    bool begin(qint64 allowed = 4096);
    void end();

private:
    Q_DISABLE_COPY(KWriteFault)

    QString m_folder;
    QString m_why;
    bool m_fullDisk;
    std::unique_ptr<KTinyFileSystem> m_disk;
    std::unique_ptr<KFileSizeLimit> m_sizeLimit;
};
