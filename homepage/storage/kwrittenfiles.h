#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class QByteArray;

// The files the product wrote into the user's folders (downloaded templates,
// desktop shortcuts), kept in the table "written_files" of the database that
// KDB holds open, so that a later run, or another copy of the suite, can tell
// a file of its own from one the user put there. Paths compare exactly,
// letter case included; callers record and look up the path they write to.
class KWrittenFiles
{
public:
    enum class Kind
    {
        Template,
        Shortcut,
    };

    struct Entry
    {
        QString path; // absolute
        QString md5;  // hexadecimal MD5 of the content written
        Kind kind = Kind::Template;
        // Of a template: the store's identifier (required), its name and category.
        QString wdid;
        QString name;
        QString category;
        // When the file was written, to the millisecond; record() takes the
        // current time for an invalid one.
        QDateTime time;
    };

    static KWrittenFiles* instance();

    // The table exists or has been created.
    bool ensureTable();

    // Records a written file, in place of an earlier record of its path.
    // Refuses (false, nothing changed) a path that is not absolute, an md5
    // that is not 32 hexadecimal digits, a template without wdid, and texts
    // that cannot be kept exactly (not valid UTF-16, or holding a NUL).
    bool record(const Entry& entry);
    // The record of path; none when there is none or the store cannot be read.
    std::optional<Entry> find(const QString& path);
    // A path without a record answers true.
    bool forget(const QString& path);
    // The records of one kind, newest first, at most limit of them; empty when
    // the store cannot be read.
    QList<Entry> list(Kind kind, int limit);

    // The file at path is one the product wrote (its path is recorded) and
    // still holds what was written (same checksum, and a plain file, not a
    // link). Only such a file may be replaced; on any doubt, false.
    bool isUnchangedOwnFile(const QString& path);

    // Lowercase hexadecimal MD5, as record() keeps it.
    static QString md5Hex(const QByteArray& content);
    // Of the file's content; empty when it cannot be read.
    static QString fileMd5Hex(const QString& path);

private:
    KWrittenFiles() = default;
    Q_DISABLE_COPY(KWrittenFiles)
};
