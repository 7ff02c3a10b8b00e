/*
 * Reads and changes the shared ini file through a short-lived QSettings made for each call, so the
 * class itself holds no state. Both setters hand their change to write(), which makes the file
 * private, applies the change, flushes it and reports whether it reached the disk.
 */
#include "kskivsettings.h"

#include "driftcaselog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

namespace {

const char kLoginGroup[] = "login";
const char kLoginedKey[] = "login/logined";
const char kSKeyKey[] = "login/vrdskey";
const char kUserInfoKey[] = "login/userinfo";
const char kAppPathKey[] = "apppath";

class SkivSettings : public QSettings
{
public:
    SkivSettings()
        : QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brenmoor"),
                    QStringLiteral("skiv"))
    {
    }
};

} // namespace

QString KSkivSettings::filePath()
{
    SkivSettings settings;
    return settings.fileName();
}

KActiveLoginInfoCache KSkivSettings::login()
{
    SkivSettings settings;
    // A missing key gives an invalid value, which reads as false, so a stray session key without
    // the flag counts as logged out.
    if (!settings.value(QLatin1String(kLoginedKey)).toBool())
        return KActiveLoginInfoCache();
    return KActiveLoginInfoCache(true, settings.value(QLatin1String(kSKeyKey)).toString(),
                                 settings.value(QLatin1String(kUserInfoKey)).toString());
}

bool KSkivSettings::setLogin(const KActiveLoginInfoCache& login)
{
    return write([&login](QSettings& settings) {
        if (!login.logined()) {
            // Removing the group drops all three login keys at once and leaves apppath alone.
            settings.remove(QLatin1String(kLoginGroup));
            return;
        }
        settings.setValue(QLatin1String(kLoginedKey), QStringLiteral("1"));
        settings.setValue(QLatin1String(kSKeyKey), login.vrdSKey());
        settings.setValue(QLatin1String(kUserInfoKey), login.userInfo());
    });
}

QString KSkivSettings::appPath()
{
    SkivSettings settings;
    return settings.value(QLatin1String(kAppPathKey)).toString();
}

bool KSkivSettings::setAppPath(const QString& path)
{
    return write([&path](QSettings& settings) { settings.setValue(QLatin1String(kAppPathKey), path); });
}

bool KSkivSettings::write(const std::function<void(QSettings&)>& change)
{
    const QString path = filePath();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()) || !makePrivate(path)) {
        qCWarning(lcDriftcase, "cannot prepare the settings file %s", qPrintable(path));
        return false;
    }
    SkivSettings settings;
    change(settings);
    // Flushed here because the destructor would also write, but too late for status() to report a
    // failure.
    settings.sync();
    // The mode is set again in case the write left a file with wider permissions.
    if (settings.status() != QSettings::NoError || !makePrivate(path)) {
        qCWarning(lcDriftcase, "cannot write the settings file %s", qPrintable(path));
        return false;
    }
    return true;
}
