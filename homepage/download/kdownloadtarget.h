#pragma once

#include <QString>

class KxSaveFile;

// Where a template download may write, and under which name.
class KDownloadTarget
{
public:
    // A hidden name, or a name in a hidden category folder (the template
    // folder itself may be anything the user chose): never written.
    static bool isHidden(const QString& path, const QString& templateFolder);
    // Nothing is written anywhere inside the application folder.
    static bool isInApplicationFolder(const QString& path);
    // Whether a download may put its file at path: nothing is there, or
    // the file there is one the product wrote and nobody changed since.
    static bool mayReplace(const QString& path);
    // path when a download may put its file there; otherwise the first of
    // "name (2).ext", "name (3).ext", … beside it that it may.
    static QString freePath(const QString& path);
    // Commits the complete file part (written beside wanted) as wanted, or as
    // the next free name when wanted is taken by then. The final path; empty,
    // with part's error, when it cannot be placed (nothing is left behind).
    static QString place(KxSaveFile& part, const QString& wanted);
};
