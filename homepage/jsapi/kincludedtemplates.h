#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class KActionBudget;

// The templates the suite ships beside the plugin, so that the gallery has
// something to offer without the network: templates/included.json in the
// plugin folder lists them, each with its file (below templates/), its
// application, its titles in the pages' languages and a small preview.
// They open as new untitled documents; the files are never written.
class KIncludedTemplates
{
public:
    struct Template
    {
        QString id;
        QString app;
        // Absolute, inside the plugin's templates folder.
        QString path;
        QString preview;
        QString category;
        // The store's identifier of the same template, when the store has it.
        QString wdid;
        // {"en": …, "zh": …, "ja": …}
        QVariantMap titles;
    };

    // The bounds of what the list holds and of each preview.
    static constexpr int MaxTemplates = 100;
    static constexpr qint64 MaxPreviewBytes = 64 * 1024;

    // The listed templates whose files are there; what the list gets wrong
    // (a file outside the folder, a type the suite has no template of) is
    // left out and logged.
    static QList<Template> all();
    // A JSON array: {"id","app","file","category","wdid","titles","previewData"},
    // the preview as a data: address ("" when it is missing or too large).
    static QString json();
    // Opens the template with that id as a new untitled document in its
    // application. Draws on the budget only for a listed id.
    static bool open(const QVariant& id, KActionBudget* budget);
    // <plugin folder>/templates.
    static QString folder();
};
