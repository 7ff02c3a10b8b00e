#pragma once

#include "tav/tavglobal.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

class KxSubWindow;

// One of the user's own templates.
struct KxUserTemplate
{
    // Below the folder as the desktop names it: a link keeps its own path.
    QString path;
    // The file's name without its suffix.
    QString name;
    // "vrd", "sq" or "prz": the application that opens it.
    QString app;
    QDateTime modified;
};

// The user's own templates: files of the suite's template and document types
// in the desktop's Templates folder (XDG_TEMPLATES_DIR in user-dirs.dirs,
// the folder the file manager's "New Document" menu offers) and in its
// folders one level down. A file there is a pattern for new documents: the
// shell opens it as a new untitled document and never writes it.
class TAV_EXPORT KxUserTemplates
{
    Q_DECLARE_TR_FUNCTIONS(KxUserTemplates)
public:
    static constexpr int MaxListed = 100;
    // Names looked at in one listing, subfolders included, and subfolders
    // entered: a folder of any size costs at most this much.
    static constexpr int MaxScanned = 10000;
    static constexpr int MaxSubfolders = 200;

    // The folder the desktop names, cleaned; it need not exist. Empty when
    // it names none, or names the home folder, the root or a folder that
    // holds the home folder (what the desktop writes for a missing one):
    // those are never taken for templates.
    static QString folder();
    // folder(), made when it is missing. Empty, with error set, when the
    // desktop names none or it cannot be made.
    static QString makeFolder(QString* error = nullptr);
    // Whether path names a file directly in folder() or in a folder of it,
    // by name alone: nothing on disk is looked at.
    static bool isInFolder(const QString& path);

    // At most count templates, newest first. Links are listed only when
    // they lead to a file inside the folder; links to folders are not
    // entered, hidden names are skipped.
    static QList<KxUserTemplate> list(int count = MaxListed);
    // The listed template whose path is exactly path after cleaning by name.
    static std::optional<KxUserTemplate> find(const QString& path);
    // Moves a listed template to the desktop's trash, never deleting it.
    // False, with error set, when it is not listed or cannot be moved.
    static bool moveToTrash(const QString& path, QString* error = nullptr);

    // The template type the document is saved as: the template suffix of
    // its own type's application, else of the application this process is.
    static QString templateSuffixFor(const KxSubWindow& document);
    // name as a file name of that type: the suffix added unless name has it.
    // Empty, with error set, for a name that is empty, has a "/", begins with
    // a dot, or is too long for a file name.
    static QString fileNameFor(const QString& name, const QString& suffix, QString* error = nullptr);
};
