#pragma once

#include <QString>

// Getting written data onto the disk. Each call answers whether it worked;
// the system's error number stays for the caller to read.
class KxFileSync
{
public:
    // The file's data and what is needed to read it back.
    static bool syncData(int fd);
    // The data and every attribute (mode, owner).
    static bool syncFile(int fd);
    // Starts writing a range out without waiting for it, so that a later
    // sync of a large file is short. Promises nothing.
    static void startWriteBack(int fd, qint64 offset, qint64 length);
    // The folder's entries, after a file in it was created or renamed.
    static bool syncFolder(int folderFd);
    static bool syncFolder(const QString& folder);
};
