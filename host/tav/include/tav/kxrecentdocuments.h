#pragma once

#include "tav/tavglobal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

// One file of the desktop's list of recently used files.
struct KxRecentDocument
{
    // The entry's title, else the file's name.
    QString name;
    QString path;
    QString uri;
    QString mimeType;
    // The application that recorded it last.
    QString application;
    // When an application last recorded it (UTC).
    QDateTime modified;
    bool exists = false;
    // The file's large thumbnail when a valid one exists; empty otherwise.
    QString thumbnail;
};

// A file to add to a list of recent files, or whose entry to refresh.
struct KxRecentRecord
{
    QString path;
    // When it was opened or saved (UTC); the entry says so.
    QDateTime when;
};

// One change of a list of recent files, among others written together.
struct KxRecentChange
{
    enum Kind {
        // Adds the file, or refreshes its entry, as of when.
        Record,
        // Takes the file's entries out.
        Remove,
    };
    Kind kind = Record;
    QString path;
    QDateTime when;
};

// The desktop's shared list of recently used files (recently-used.xbel in
// $XDG_DATA_HOME), which every desktop program reads and writes. A change
// reads the list again, changes it and writes it back in one piece, so that
// what the other programs recorded meanwhile stays; a list that cannot be
// read is left as it is.
class TAV_EXPORT KxRecentDocuments
{
    Q_DECLARE_TR_FUNCTIONS(KxRecentDocuments)
public:
    // The desktop's list.
    KxRecentDocuments();
    // Another file in the same format.
    explicit KxRecentDocuments(const QString& filePath);

    static QString defaultFilePath();
    QString filePath() const;

    // The suite's document and template families, each a "|"-separated list
    // of file name suffixes: "vrd|vrt|doc|dot", "sq|sqt|xls|xlt", "pzd|pzt|ppt|pot".
    static QStringList suiteFamilies();

    // How a call gets a list that changed since it was last read. The list
    // is read once and kept, for every caller in the process, until the file
    // changes.
    enum class Reading {
        // Reads it now, on the calling thread.
        Wait,
        // Reads a small list now; a large one on a worker thread, answering
        // meanwhile with the list as it was last read (nothing before the
        // first reading). KxRecentDocumentsWatcher::changed() tells when the
        // new one is in.
        Background,
    };

    // The local files whose suffix (in any case) is in one of the families,
    // whoever recorded them, newest first; a file recorded under several
    // spellings of its URI once. Files on other machines are not listed. An
    // entry that its applications keep private is listed only to them.
    // Empty with error set when the list cannot be read; empty without error
    // when there is none yet.
    QList<KxRecentDocument> documents(const QStringList& families = suiteFamilies(), QString* error = nullptr) const;
    // At most count of them: those whose path is in first ahead of the
    // others, each part newest first. Only these are looked at on disk, so
    // the cost follows count, not the list's length; exists is set, the
    // thumbnail left to KxThumbnail::validThumbnail, which also reads it.
    QList<KxRecentDocument> newest(int count, const QSet<QString>& first, const QStringList& families,
                                   Reading reading, QString* error = nullptr) const;
    // The listed document at exactly this path; exists and thumbnail are not
    // looked up. None, with error set, when the list cannot be read.
    std::optional<KxRecentDocument> find(const QString& path, const QStringList& families, Reading reading,
                                         QString* error = nullptr) const;
    // Reads the list on a worker thread when it changed since it was last
    // read; watchers hear of it when it is in.
    void readInBackground() const;

    // Adds the file, or refreshes its entry, with its MIME type and this
    // application's name.
    bool record(const QString& path, QString* error = nullptr) const;
    // Several files in one change of the list, each with its own time, as
    // they were handed over: a file gone since is recorded too (its MIME
    // type then from its name). False when the list could not be changed.
    bool record(const QVector<KxRecentRecord>& records, QString* error = nullptr) const;
    // Records and removals in one change of the list, in their order: a file
    // recorded, then removed, is gone; one removed, then recorded, is listed
    // anew. Ends the hiding of what removeInBackground handed over.
    bool apply(const QVector<KxRecentChange>& changes, QString* error = nullptr) const;
    // record() on a worker thread, so that the caller never waits for a
    // long list or a slow disk; the file is looked at now, and the entry
    // carries the time of this call. A
    // list is written at most once a second: what comes meanwhile goes into
    // the next write. Watchers hear of it once it is written. A failure is
    // logged, once while it stays the same.
    void recordInBackground(const QString& path) const;
    // Writes what was handed to the worker (entries and thumbnails) without
    // waiting for the interval, for at most timeoutMs. True when nothing is
    // left. The end of the application does this by itself.
    static bool writePending(int timeoutMs);

    // Takes the file's entry out of the list; the file itself stays. True
    // when the list no longer holds it.
    bool remove(const QString& path, QString* error = nullptr) const;
    // remove() on the worker that recordInBackground uses, in turn with the
    // records handed to it. False at once, with error, for a list the user
    // made read-only or in a folder this user cannot write; otherwise true,
    // and from now on this process's readings leave the file out until the
    // list is written and read again. A write that fails later is logged;
    // the entry is then shown again and watchers hear of the list.
    bool removeInBackground(const QString& path, QString* error = nullptr) const;

private:
    QString m_path;
};
