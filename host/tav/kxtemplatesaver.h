#pragma once

#include <QCoreApplication>
#include <QString>

class KxSubWindow;
class QWidget;

// File > Save as Template: asks the user for a name and writes the document
// as a template of its type into the desktop's Templates folder, asking
// before it replaces one there. A failure says why; the document and any
// template there stay as they were.
class KxTemplateSaver
{
    Q_DECLARE_TR_FUNCTIONS(KxTemplateSaver)
public:
    // The saved template's path; empty when the user gave up or it failed
    // (the user was told why).
    static QString run(QWidget* parent, const KxSubWindow& document);
};
