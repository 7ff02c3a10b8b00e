#pragma once

#include <QString>

struct KxInstanceRequest;
struct KxSuiteApplication;

// Where the process that runs an application on this display is reached, and
// how a request is handed to it. The session bus carries it where there is
// one (the well-known name is the application's desktop-file id, serving
// org.freedesktop.Application); a local socket in the user's runtime folder
// always does, one per application and display.
//
// "This display" is the platform's: for X11 the DISPLAY server (its screen
// number left out), for Wayland the WAYLAND_DISPLAY socket, and for a
// platform without a display (offscreen, minimal) the platform's name, so
// that every such run of one user shares one.
class KxInstanceChannel
{
public:
    enum class Delivery {
        Delivered,  // the running process took the request
        NotRunning, // nobody serves the application on this display
        Failed,     // somebody does, and did not take it
    };

    static QString displayKey();
    // A session bus is one named by DBUS_SESSION_BUS_ADDRESS or the user's
    // bus in the runtime folder; without either nothing tries to start one.
    static bool hasSessionBus();
    static QString objectPath(const KxSuiteApplication& app);
    // The runtime folder of the suite, made user-only; empty when it cannot be.
    static QString runtimeFolder();
    static QString socketPath(const KxSuiteApplication& app);
    static QString lockPath(const KxSuiteApplication& app);

    // Hands the request over the bus, then the socket. Blocks for at most
    // timeoutMs on each while the running process answers.
    static Delivery deliver(const KxSuiteApplication& app, const KxInstanceRequest& request, int timeoutMs,
                            QString* error = nullptr);
    static Delivery deliverOverBus(const KxSuiteApplication& app, const KxInstanceRequest& request, int timeoutMs,
                                   QString* error = nullptr);
    static Delivery deliverOverSocket(const KxSuiteApplication& app, const KxInstanceRequest& request, int timeoutMs,
                                      QString* error = nullptr);
    // Whether a process serves the application on this display now.
    static bool isServed(const KxSuiteApplication& app);

    // The bus error by which a process refuses a request made on another display.
    static QString otherDisplayError();
    // The socket's answers.
    static QByteArray acceptedLine();
    static QByteArray refusedLine(const QString& why);
};
