#pragma once

#include <QString>

// A file system of a few KiB (tmpfs with size=) mounted at a folder, that
// fills up as a full disk does (ENOSPC). It is mounted in a mount namespace
// of the calling thread alone: nothing outside the test process sees it, and
// it goes when the process ends, whatever happens. Where the system does not
// let the test mount, ok() is false and reason() says why (skip then).
class KTinyFileSystem
{
public:
    KTinyFileSystem(const QString& folder, qint64 bytes);
    ~KTinyFileSystem();

    bool ok() const { return m_ok; }
    QString reason() const { return m_reason; }
    QString path() const { return m_folder; }

    // Fills what is left with a file named name, so that the next write fails.
    bool fill(const QString& name = QStringLiteral("filler"));

private:
    Q_DISABLE_COPY(KTinyFileSystem)

    QString m_folder;
    QString m_reason;
    bool m_ok = false;
};
