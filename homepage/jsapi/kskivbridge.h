#pragma once

#include <QString>

class KActionBudget;

// The page's way to the suite's cloud account. The client library is used
// only when the shell registers it and the desktop application is
// installed; until then it is not even loaded. No state of its own: every
// answer is made anew from the client's current login.
class KSkivBridge
{
public:
    // The shell's library registry knows the client library.
    static bool isSkivRegistered();
    // The client may be used: registered, and the desktop application is next
    // to the shell or where the client's settings ("apppath") say.
    static bool isSkivAvailable();
    // A running process's name is part of the installed desktop
    // application's file name (ignoring case).
    static bool isSkivDeskRunning();

    // Whether a process listed under procRoot has a name that appFileName
    // contains, ignoring case. An unreadable list counts as none.
    static bool isProcessRunning(const QString& appFileName, const QString& procRoot);
    // The name of the process at procDir: its executable's file name, else
    // the first word of its command line; empty when it has neither.
    static QString processName(const QString& procDir);

    // The page methods, in the page's result forms.
    static QString skivLogin();
    static QString skivLogout();
    static QString skivCheckLogined();
    // A web address opened draws on budget; without one it is refused.
    static bool skivOpenVipUrl(const QString& callbackUrl, KActionBudget* budget);
};
