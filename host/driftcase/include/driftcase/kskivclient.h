#pragma once

#include "driftcase/errorno.h"
#include "driftcase/kactivelogininfocache.h"

#include <QObject>

class QString;

// The suite's cloud-account client: pure virtual operations, so that a user
// which binds the library at run time calls them through the pointer that
// driftcase_client() returns (see driftcase.h) and links nothing of it.
//
// The object is a QObject whose class (inside the library) has the signal
//     void LoginStatusChange();
// emitted after every change of the login state, also one made by another
// application of the suite. Connect it by name:
//     connect(client, SIGNAL(LoginStatusChange()), receiver, SLOT(...));
//
// The library owns the object; never delete it.
class KSkivClient : public QObject
{
public:
    // The process's client. Defined by the side that binds the library; the
    // library itself provides the C entry point driftcase_client().
    static KSkivClient* instance();

    // A snapshot of the active login.
    virtual KActiveLoginInfoCache activeLoginInfoCache() const = 0;
    // "logintype:select" shows the login window without waiting for it and
    // answers ERRORNO_LOGIN_WINDOW_OPEN while it is already open. An http or
    // https address is opened with the system's handler. Anything else fails.
    virtual ERRORNO openWebsite(const QString& target) = 0;
    // Ends the login; true when nobody is logged in afterwards.
    virtual bool logout() = 0;
    // Opens the member page, which returns to callbackUrl (an http or https
    // address), with the system's handler.
    virtual ERRORNO openVipAutoLoginUrl(const QString& callbackUrl) = 0;

protected:
    explicit KSkivClient(QObject* parent = nullptr) : QObject(parent) {}
};
