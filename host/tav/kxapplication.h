#pragma once

#include "kapplication.h"

#include <QList>

class IActionTarget;
class KxMainWindow;
class KxStartup;
class QLockFile;
class QWidget;

// The suite's application object.
// Command line: [--app NAME] [--lang LCID] [--app-mode N] [FILE ...].
// The application name is the file name of argv[0] (vrd, sq, prz) unless
// --app gives one.
class TAV_EXPORT KxApplication : public KApplication
{
    Q_OBJECT
public:
    KxApplication(int& argc, char** argv);
    ~KxApplication() override;

    static KxApplication* instance();

    KxStartup* startupInfo() const;
    // True when the previous run of this application ended without a clean quit.
    bool checkCrash() const;
    // The interface language as a Windows LCID.
    virtual int uiLanguageId() const;

    KxMainWindow* currentMainWindow() const;
    KxMainWindow* findRelativeMainWindowX(QWidget* widget) const;
    QList<KxMainWindow*> mainWindows() const;
    // Creates a main window with the commands of every registered factory
    // item for "KxMainWindow". The window deletes itself when closed.
    KxMainWindow* createMainWindow();

    // style: Windows message box style bits; 0x10 error, 0x30 warning,
    // 0x40 information icon. Returns the button pressed (1 for OK).
    int messageBox(const QString& text, unsigned int style);

    IActionTarget* actionTarget() const;

    // Maps a locale name ("de_DE") to its LCID for the suite's languages, 0 otherwise.
    static int lcidForLocale(const QString& localeName);

private:
    void parseArguments();
    void takeRunLock();

    KxStartup* m_startup;
    IActionTarget* m_actionTarget;
    QLockFile* m_runLock = nullptr;
    bool m_crashed = false;
    int m_langArg = 0;
};
