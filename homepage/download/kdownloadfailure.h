#pragma once

#include <QMetaType>
#include <QString>

// Why a template download failed, in terms the user can act on.
struct KDownloadFailure
{
    enum Reason {
        None,
        // The store could not be reached or stopped answering.
        Unreachable,
        // The store answered, but with an error instead of the file.
        NotDelivered,
        // The folder has too little free space for the file.
        NoSpace,
        // The file could not be written in the folder.
        Unwritable,
        // What arrived is incomplete, fails its checksum or is not a usable template.
        Damaged,
        // The file, or what its package unpacks to, is beyond any template's size.
        TooLarge,
        // The link or its target was refused as unsafe.
        Refused,
        // The folder is one that downloads never write to (the application's own).
        FolderRefused,
        // The records hold as many downloads as they can.
        TooMany,
    };

    Reason reason = None;
    // NoSpace, Unwritable and FolderRefused: the folder concerned.
    QString folder;
    // The template's title as the store's link gave it (its query item
    // "title"); empty when the link gave none.
    QString title = QString();
};

Q_DECLARE_METATYPE(KDownloadFailure)
