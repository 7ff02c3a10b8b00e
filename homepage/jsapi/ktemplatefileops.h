#pragma once

#include <QCoreApplication>
#include <QVariant>

class KActionBudget;
class KDownloadRecords;
class QString;

// The page's calls on downloaded templates: show one in the file manager,
// open one in the suite or, for a collection, with the system's association.
class KTemplateFileOps
{
    Q_DECLARE_TR_FUNCTIONS(KTemplateFileOps)

public:
    // Takes ownership of neither. What goes to the system (the file
    // manager, a collection's program) draws on budget; without one it is
    // refused.
    KTemplateFileOps(const KDownloadRecords& records, KActionBudget* budget);

    // Shows the template's file selected in the file manager. Always false.
    QVariant openDir(const QVariant& wdid) const;
    // A collection: whether the system accepted it; when not, the user is
    // told. A document: true. False, with nothing opened, for a template
    // that was not downloaded or whose file is gone, and for a collection
    // beyond the budget.
    QVariant openFileOrFileSet(const QVariant& wdid, const QVariant& isFileSet) const;

    // Opens a downloaded file that exists: a collection with the system's
    // program for zip files (false, and the user is told, when none took it),
    // anything else in the suite (true).
    static bool openFile(const QString& path);

    // Asks the session bus's file manager to show the file selected; when
    // none answers, opens the containing folder; when that fails too, tells
    // the user. Returns at once.
    static void showInFileManager(const QString& path);

private:
    const KDownloadRecords& m_records;
    KActionBudget* m_budget;
};
