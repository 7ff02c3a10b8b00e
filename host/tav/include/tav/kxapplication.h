#pragma once

#include "tav/kapplication.h"

#include <QList>
#include <QPointer>

#include <memory>

class IActionTarget;
class KxMainWindow;
class KxProcessSignals;
class KxRunLock;
class KxSingleInstance;
class KxStartup;
class KxUiLanguage;
class QLocale;
class QVariant;
class QWidget;

// The suite's application object.
// Command line: [--app NAME] [--lang LCID] [--app-mode N] [--service] [FILE ...].
// The application name is the file name of argv[0] (vrd, sq, prz) unless
// --app gives one. The application holds its run lock from construction to
// destruction; a lock left by a crashed run makes checkCrash() true.
class TAV_EXPORT KxApplication : public KApplication
{
    Q_OBJECT
public:
    // The event type that the shell posts to a main window at start-up.
    static constexpr int StartupEventType = 0x8012;

    enum class StartMode {
        Plain,
        // One process per application and display: a start while one runs
        // hands its request to it (handedOver()) and does nothing more; no
        // run lock, no language. A start with --app-mode other than 0 runs
        // on its own.
        OneProcess,
    };

    KxApplication(int& argc, char** argv, StartMode mode = StartMode::Plain);
    ~KxApplication() override;

    static KxApplication* instance();

    KxStartup* startupInfo() const;
    // OneProcess: a running process of this application took this start's request.
    bool handedOver() const;
    // OneProcess: how the start went ("bus", "socket", …), for the log and the tests.
    QString startRoute() const;
    // The service that takes later starts' requests; null unless this process serves them.
    KxSingleInstance* singleInstance() const;
    // Started by the session bus for a request (--service): the first request
    // says what to open.
    bool isServiceStart() const;
    // True when the previous run of this application ended without a clean quit.
    bool checkCrash() const;
    // The interface language as a locale identifier (LCID): --lang, else the common
    // setting "uiLanguageId", else the system locale, else 1033.
    virtual int uiLanguageId() const;

    KxMainWindow* currentMainWindow() const;
    KxMainWindow* findRelativeMainWindowX(QWidget* widget) const;
    QList<KxMainWindow*> mainWindows() const;
    // Creates a main window with the commands of every registered factory
    // item for "KxMainWindow", at the size and place the application's
    // window had last. The window deletes itself when closed.
    KxMainWindow* createMainWindow();
    // Deletes the main windows still open, and their commands with them;
    // the shell does this before it unloads its modules.
    void deleteMainWindows();
    void postStartupEvent(KxMainWindow* window);

    // style: message box style bits; 0x10 error, 0x20 question,
    // 0x30 warning, 0x40 information icon; low bits the buttons (0 OK,
    // 1 OK/Cancel, 2 Abort/Retry/Ignore, 3 Yes/No/Cancel, 4 Yes/No,
    // 5 Retry/Cancel). Returns the button pressed: 1 OK, 2 Cancel, 3 Abort,
    // 4 Retry, 5 Ignore, 6 Yes, 7 No.
    int messageBox(const QString& text, unsigned int style);

    // Forwards to the current main window's action target.
    IActionTarget* actionTarget() const;

    // SIGTERM, SIGINT and SIGHUP close the windows and quit the event loop,
    // so that the run ends cleanly (unless the user keeps a window with
    // unsaved changes open); a fatal signal names the guarded operation in
    // progress. For the shell's executable.
    void installSignalHandlers();

    // Maps a locale name ("de_DE", "zh-CN") to its LCID for the suite's languages, 0 otherwise.
    static int lcidForLocale(const QString& localeName);
    // The locale of an LCID, whose name the translation files carry ("zh_CN",
    // "ja_JP"); English (United States) for an LCID the suite does not know.
    static QLocale localeForLanguageId(int languageId);
    // uiLanguageId() for a --lang value (0: none), before an application object exists too.
    static int languageIdFor(int langArgument);
    // The language rule of uiLanguageId() on given inputs.
    static int resolveLanguageId(int langArgument, const QVariant& setting, const QString& localeName);

private:
    friend class KxMainWindow;
    void addMainWindow(KxMainWindow* window);
    void removeMainWindow(KxMainWindow* window);
    void setCurrentMainWindow(KxMainWindow* window);
    void onQuitSignal();

    std::unique_ptr<KxStartup> m_startup;
    std::unique_ptr<IActionTarget> m_actionTarget;
    std::unique_ptr<KxRunLock> m_runLock;
    std::unique_ptr<KxUiLanguage> m_uiLanguage;
    std::unique_ptr<KxSingleInstance> m_instance;
    QString m_startRoute;
    std::unique_ptr<KxProcessSignals> m_signals;
    QList<KxMainWindow*> m_windows;
    QPointer<KxMainWindow> m_current;
    bool m_crashed = false;
    bool m_handedOver = false;
    bool m_serviceStart = false;
    int m_langArg = 0;
};
