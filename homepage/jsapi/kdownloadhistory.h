#pragma once

#include <QString>

class QVariant;

// The templates the suite downloaded, across starts, as the page reads them:
// from the record of the files the product wrote. A page names a template by
// the path the history gave it; any other path is refused, so that a page
// cannot open or show other files this way.
class KDownloadHistory
{
public:
    // A JSON array of at most count templates (and never more than
    // KAnswerBudget allows), newest first:
    // {"wdid","name","path","category","time","exists"}, time in
    // milliseconds since the epoch. "[]" for a count that is not a positive
    // number, and when the record cannot be read.
    static QString json(const QVariant& count);
    // Opens a listed template as OpenFileOrFileSet opens one. False for a
    // path not in the history and for a file that is gone.
    static bool open(const QVariant& path);
    // Shows a listed template's file selected in the file manager, later.
    // False for a path not in the history and for a file that is gone.
    static bool show(const QVariant& path);

private:
    // The recorded path that the page's value names; empty when none.
    static QString listedFile(const QVariant& path);
};
