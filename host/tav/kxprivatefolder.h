#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

// A folder below a root of the user's (the root itself may be a link: the
// user's choice), each folder on the way opened without following a link,
// and used only when the user owns it and nobody else may write in it, so
// that no one else can plant or swap a file in it. Files are then opened or
// written relative to it (KxRegularFile::openIn, KxSaveFile::setFolderDescriptor),
// whatever its path leads to meanwhile.
class KxPrivateFolder
{
    Q_DECLARE_TR_FUNCTIONS(KxPrivateFolder)
public:
    KxPrivateFolder() = default;
    ~KxPrivateFolder();

    // Opens root, then each of folders below it; with create, root is made
    // when missing and each folder below it 0700. False, with failedPath (the
    // folder that cannot be used) and why set, otherwise.
    bool open(const QString& root, const QStringList& folders, bool create, QString* failedPath = nullptr,
              QString* why = nullptr);
    void close();
    bool isOpen() const { return m_fd >= 0; }
    int descriptor() const { return m_fd; }

private:
    Q_DISABLE_COPY(KxPrivateFolder)
    int m_fd = -1;
};
