#pragma once

#include "tav/tavglobal.h"

#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <memory>

// The one way the suite writes a file. The content goes to a new file beside
// the target (same folder), every write is checked as it happens (nothing is
// buffered where a full disk could hide), the data reaches the disk before
// the new file takes the target's name in one rename, and on any failure the
// old file stays whole and the new one is removed. errorString() is then the
// system's reason in the interface language ("not enough free space"); the
// caller names the file.
//
// Small files: KxSaveFile::save(path, data). Large bodies: open(WriteOnly),
// write() as the bytes come, commit(). The device is sequential, which is
// all QImageWriter needs for PNG. Destroying or closing a device that was
// not committed removes what it wrote.
class TAV_EXPORT KxSaveFile : public QIODevice
{
    Q_OBJECT
public:
    enum Option {
        NoOptions = 0x0,
        // A symbolic link at the path stays a link: the file it leads to is
        // written, beside that file. Without it the new file replaces the link.
        FollowLinks = 0x1,
        // The folder is synced after the rename too, so that the new name
        // survives a power loss (documents, the suite's own files).
        SyncFolder = 0x2,
        // An existing file without its owner's write permission is not
        // replaced, by anyone, root included.
        RefuseReadOnly = 0x4,
    };
    Q_DECLARE_FLAGS(Options, Option)

    enum Error {
        NoError,
        NoSpace,
        OverQuota,
        ReadOnlyFileSystem,
        NotAllowed,
        // Larger than the file system or the process may write.
        TooLarge,
        // RefuseReadOnly found a file the user made read-only.
        ReadOnlyFile,
        // A folder or a device where the file should be.
        NotAFile,
        // commitAs without replacing found the name taken.
        Exists,
        OtherError,
    };

    explicit KxSaveFile(const QString& path, Options options = NoOptions, QObject* parent = nullptr);
    ~KxSaveFile() override;

    // The target as given.
    QString fileName() const;
    // Where the bytes are until the commit, for reading them back before
    // deciding (an archive to unpack); empty while not open.
    QString temporaryFileName() const;

    // The mode of a file that does not exist yet; by default what the umask
    // leaves of 0666. An existing file keeps its mode (and its owner and
    // group where the system allows) exactly.
    void setNewFilePermissions(QFileDevice::Permissions permissions);
    // The mode of the file whether or not it existed (private files).
    void setPermissions(QFileDevice::Permissions permissions);

    // Before open(): the file of the path's name is written in the folder
    // that descriptor is open on, whatever the path's folders lead to by
    // then (a folder swapped for a link meanwhile is not followed); the path
    // still names it in messages. The descriptor is duplicated, the caller
    // keeps its own. Not with FollowLinks.
    void setFolderDescriptor(int descriptor);

    // WriteOnly only; the device is always unbuffered.
    bool open(OpenMode mode) override;
    // Removes what was written unless it was committed.
    void close() override;
    bool isSequential() const override;

    // Syncs the data, then gives the new file the target's name. False, with
    // error() and errorString(), when anything failed: the target is then as
    // it was before (with SyncFolder, a failed folder sync is reported after
    // the rename).
    bool commit();
    // The same under another name in the target's folder. Without
    // replaceExisting it fails with Exists when that name is taken, and the
    // device stays open for another name.
    bool commitAs(const QString& name, bool replaceExisting);
    // Removes what was written; the target stays as it was.
    void cancel();

    Error error() const;

    // open(), write(data), commit().
    bool save(const QByteArray& data);
    static bool save(const QString& path, const QByteArray& data, Options options = NoOptions,
                     QString* error = nullptr);

    // The reason, in the interface language, for an error.
    static QString reasonText(Error error);
    // Makes the folder, its parent existing, open to its owner only from
    // the start (a cache of private pictures); true when it is a folder.
    static bool makePrivateFolder(const QString& path);

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 size) override;

private:
    Q_DISABLE_COPY(KxSaveFile)
    struct Private;
    void fail(Error error, const QString& reason = QString());
    bool finish(const QByteArray& name, bool replaceExisting);

    const std::unique_ptr<Private> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(KxSaveFile::Options)
