/*
 * Holds the parts of KxSaveFile that need no system calls: the texts for its errors and the two
 * save() shortcuts, which run open, write and commit in one go.
 */
#include "tav/kxsavefile.h"

QString KxSaveFile::reasonText(Error error)
{
    switch (error) {
    case NoError: return QString();
    case NoSpace: return tr("not enough free space");
    case OverQuota: return tr("over the disk quota");
    case ReadOnlyFileSystem: return tr("the disk is read-only");
    case NotAllowed: return tr("not allowed to write there");
    case TooLarge: return tr("too large for the file system");
    case ReadOnlyFile: return tr("the file is read-only");
    case NotAFile: return tr("not a file");
    case Exists: return tr("a file of that name exists");
    case OtherError: break;
    }
    return tr("the file could not be written");
}

bool KxSaveFile::save(const QByteArray& data)
{
    if (!open(WriteOnly))
        return false;
    // A short write counts as a failure: cancel() drops the partial data, and the target keeps its
    // old content.
    if (write(data) != data.size()) {
        cancel();
        return false;
    }
    return commit();
}

bool KxSaveFile::save(const QString& path, const QByteArray& data, Options options, QString* error)
{
    KxSaveFile file(path, options);
    // The object lives only for this call, so its destructor tidies up whatever is left.
    const bool ok = file.save(data);
    if (!ok && error)
        *error = file.errorString();
    return ok;
}
