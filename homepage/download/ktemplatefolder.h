#pragma once

#include "download/kdownloadfailure.h"

#include <QString>
#include <QStringList>

class KxSaveFile;

// The template download folder and every rule about what a download puts
// there: the folder a link's category names, plain names, the template
// collection folder under the name of each shipped language, the places a
// download never writes, and the free name beside a file the product did
// not write.
class KTemplateFolder
{
public:
    // The folder in effect: the user's when it is absolute and exists, else
    // the default one.
    KTemplateFolder();
    explicit KTemplateFolder(const QString& root);

    const QString& root() const { return m_root; }

    // The folder below the template folder that a link's "class" names: the
    // text after its last "/". The store's collection category becomes the
    // collection folder of the interface language.
    static QString categoryFolder(const QString& linkClass);
    // Not empty, not "." or "..", and without "/" or "\".
    static bool isPlainName(const QString& name);

    // name in the folder that linkClass names; empty when the name or the
    // folder would lead out of the template folder. Creates nothing.
    QString filePath(const QString& linkClass, const QString& name) const;
    // Why a download may not write path: a hidden name, or one in a hidden
    // category folder (the template folder itself may be anything the user
    // chose), is Refused; anything in the application folder FolderRefused.
    // Reason None when it may.
    KDownloadFailure refusal(const QString& path) const;
    // Makes the folder path lies in when it is missing; its parents must exist.
    static bool makeFolderFor(const QString& path);

    // The collection folder's name in the interface language.
    static QString collectionFolderName();
    // True when path lies directly in a collection folder, under the name
    // of any language the plugin ships or the store's ("/" or "\" as
    // separators); false for the folder itself. A collection stays where it
    // was downloaded when the interface language changes.
    static bool isCollectionPath(const QString& path);
    // A collection stays a zip: path with its extension, from the first dot
    // of its name on, replaced by ".zip". Any other path unchanged.
    static QString collectionPackagePath(const QString& path);
    // For a file in a collection folder, the same name in the collection
    // folders of the other names beside it.
    static QStringList collectionSiblings(const QString& path);

    // Whether a download may put its file at path: nothing is there, or the
    // file there is one the product wrote and nobody changed since.
    static bool mayReplace(const QString& path);
    // path when a download may put its file there; otherwise the first of
    // "name (2).ext", "name (3).ext", … beside it that it may.
    static QString freePath(const QString& path);
    // Commits the complete file part (written beside wanted) as wanted, or as
    // the next free name when wanted is taken by then. The final path; empty,
    // with part's error, when it cannot be placed (nothing is left behind).
    static QString place(KxSaveFile& part, const QString& wanted);

private:
    QString m_root;
};

// name in the category folder of the template folder in effect, the folder
// made when missing; empty for a name or category that would lead out of it.
QString templateFilePath(const QString& category, const QString& name);
// KTemplateFolder::isCollectionPath.
bool isFileSetPath(const QString& path);
