#pragma once

#include "tav/tavglobal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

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

    // The local files whose suffix (in any case) is in one of the families,
    // whoever recorded them, newest first. An entry that its applications
    // keep private is listed only to them. Empty with error set when the
    // list cannot be read; empty without error when there is none yet.
    QList<KxRecentDocument> documents(const QStringList& families = suiteFamilies(), QString* error = nullptr) const;
    // Adds the file, or refreshes its entry, with its MIME type and this
    // application's name.
    bool record(const QString& path, QString* error = nullptr) const;
    // Takes the file's entry out of the list; the file itself stays. True
    // when the list no longer holds it.
    bool remove(const QString& path, QString* error = nullptr) const;

private:
    QString m_path;
};
