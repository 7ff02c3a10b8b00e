#pragma once

#include "driftcase/driftcaseglobal.h"
#include "driftcase/kactivelogininfocache.h"

#include <QString>

#include <functional>

class QSettings;

// The cloud client's settings, $XDG_CONFIG_HOME/brenmoor/skiv.ini, shared by
// every application of the suite. The file holds the session key, so it is
// kept readable by its owner only.
class DRIFTCASE_EXPORT KSkivSettings
{
public:
    static QString filePath();

    // The stored login; a logged-out snapshot when there is none.
    static KActiveLoginInfoCache login();
    // Stores login, or removes the stored one when login is logged out.
    static bool setLogin(const KActiveLoginInfoCache& login);

    // The installed desktop application ("apppath").
    static QString appPath();
    static bool setAppPath(const QString& path);

private:
    static bool write(const std::function<void(QSettings&)>& change);
    // Creates the file when missing and makes it owner-only, before any
    // secret goes in: QSettings replaces the file keeping the mode it finds.
    static bool makePrivate(const QString& path);
};
