#pragma once

#include <QString>
#include <QVariant>

class KActionBudget;

// The page's calls on the user's own templates, those of the desktop's
// Templates folder (KxUserTemplates). A page names a template by the path
// the list gave it; any other path is refused, so that a page reaches no
// other file this way.
class KUserTemplateOps
{
public:
    // A JSON array of at most count templates (never more than KAnswerBudget
    // allows), newest first: {"path","name","app","modified","thumbnailData"}.
    // "[]" for a count that is no positive number and when the desktop names
    // no Templates folder.
    static QString templatesJson(const QVariant& count);
    // The folder the desktop names for templates; empty when it names none.
    static QString folder();
    // A new untitled document from a listed template, in the suite
    // application for its type; the template is never written. Draws on the
    // budget only for a listed path.
    static bool newFrom(const QVariant& path, KActionBudget* budget);
    // Moves a listed template to the desktop's trash. Draws on the budget
    // only for a listed path, and gives the draw back when nothing moved.
    static bool remove(const QVariant& path, KActionBudget* budget);
};
