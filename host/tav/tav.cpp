/*
 * Gives the shell its shared lookups: installation settings, the command table, a few service
 * objects and the paths for user data and run locks. The settings are read from the cfgs folder
 * below applicationDirPath(), so the folder set for testing redirects all of them at once. Lookups
 * that find nothing answer with an empty string, a null pointer or -1 rather than an error.
 */
#include "tav/tav.h"

#include "kxexceptexecguard.h"
#include "kxuserinformation.h"
#include "tav/kxsuiteapplications.h"
#include "tav/tavcmditem.h"
#include "tavlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>


namespace {
// While empty, the application's real folder is used; setting it back to empty ends the override.
QString g_appDirForTesting;

// Identifiers: the high word names the application (1 common, 2 vrd, 3 sq, 4 prz).
const tagTavCmdItem kTavCommands[] = {
    {"FileNew", 0x00010001, 0x1001, 0},
    {"FileOpen", 0x00010002, 0x1002, 0},
    {"FileClose", 0x00010003, 0x1003, 0},
    {"FilePrintPreview", 0x00010010, 0x1010, 0},
    {"TaskPane", 0x00010020, 0x1020, 0},
    {"AppExit", 0x000100ff, 0x10ff, 0},
    {"ClosePreview", 0x00020011, 0x2011, TavCmdAnswersStateProbe},
    {"ExitPreview", 0x00030011, 0x3011, TavCmdAnswersStateProbe},
    {"PrevClose", 0x00040011, 0x4011, TavCmdAnswersStateProbe},
};

QString oemValue(const QString& section, const QString& key)
{
    QSettings oem(tav::applicationDirPath() + QStringLiteral("/cfgs/oem.ini"), QSettings::IniFormat);
    oem.beginGroup(section);
    // A missing file, section or key gives an invalid value, which ends up as an empty string. A
    // text "a,b" arrives as the list a and b and is joined to "a,b" again.
    const QVariant v = oem.value(key);
    // An INI value with commas reads as a list; the setting is the whole text.
    if (v.type() == QVariant::StringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}
} // namespace

namespace tav {

QString applicationDirPath()
{
    if (!g_appDirForTesting.isEmpty())
        return g_appDirForTesting;
    return QCoreApplication::applicationDirPath();
}

void setApplicationDirPathForTesting(const QString& dir)
{
    g_appDirForTesting = dir;
}

QString Get_NormalOEMValue(const QString& section, const QString& key)
{
    // With an empty section the key would be looked up outside any named section.
    if (section.isEmpty() || key.isEmpty())
        return QString();
    return oemValue(section, key);
}

QString GetCollectDetail(int n)
{
    return oemValue(QStringLiteral("CollectDetail"), QString::number(n));
}

int GetVersionType()
{
    bool ok = false;
    const int type = oemValue(QStringLiteral("Product"), QStringLiteral("VersionType")).trimmed().toInt(&ok);
    // -1 stands for a missing entry as well as for one that is not a whole number; " 3 " still
    // gives 3.
    return ok ? type : -1;
}

QString productVersion()
{
    const QSettings cfg(applicationDirPath() + QStringLiteral("/cfgs/setup.cfg"), QSettings::IniFormat);
    const QStringList parts = {
        cfg.value(QStringLiteral("Version/MajorVersion")).toString(),
        cfg.value(QStringLiteral("Version/FirstVersion")).toString(),
        cfg.value(QStringLiteral("Version/SecondVersion")).toString(),
        cfg.value(QStringLiteral("Version/Version")).toString(),
    };
    // A part that is not set keeps its place, so 6, 1, nothing and 20 give "6.1..20".
    return parts.join(QLatin1Char('.'));
}

QString GetUserDirInfo(int kind)
{
    if (kind != 1)
        return QString();
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                        + QStringLiteral("/brenmoor/dedoru6");
    // Succeeds too when the folder is already there, so a path returned from here exists.
    if (!QDir().mkpath(dir)) {
        qCWarning(lcTavShell) << "cannot create the user data folder" << dir;
        return QString();
    }
    return dir;
}

IExceptExecGuard* GetExceptExecGuard()
{
    KxExceptExecGuard* guard = KxExceptExecGuard::instance();
    // Taken on the caller's behalf: each call needs a matching release. currentGuardLabels() takes
    // none.
    guard->addRef();
    return guard;
}

QString currentGuardLabels()
{
    return KxExceptExecGuard::instance()->labels();
}

const tagTavCmdItem* findTavCmd(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    // Names match with their case. The result points into the static table, so it stays valid and
    // must not be freed.
    for (const tagTavCmdItem& item : kTavCommands) {
        if (name == QLatin1String(item.name))
            return &item;
    }
    return nullptr;
}

const tagTavCmdItem* findTavCmdById(quint32 identifier)
{
    for (const tagTavCmdItem& item : kTavCommands) {
        if (item.identifier == identifier)
            return &item;
    }
    return nullptr;
}

QString previewClosingCommand(const QString& applicationName)
{
    const KxSuiteApplication* app = KxSuiteApplications::byName(applicationName);
    return app ? app->previewClosingCommand : QString();
}

IUserInformation* GetUserInformation()
{
    // A new object for each call, handed over to the caller. KxUserInformation's destructor is
    // protected, so outside code cannot delete it through that type.
    return new KxUserInformation;
}

QString withoutMnemonic(const QString& text)
{
    QString plain = text;
    // A mnemonic of its own in brackets, as the East Asian languages write it, goes whole.
    plain.remove(QRegularExpression(QStringLiteral("\\s*\\(&[^&)]\\)")));
    // Doubled ampersands are parked as a control character while the single ones go: "R&&D &File"
    // becomes "R&D File". Removing the single ones first would lose the real ampersand.
    plain.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    plain.remove(QLatin1Char('&'));
    plain.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return plain;
}

QString runLockPath(const QString& applicationName)
{
    QString name = applicationName;
    // A slash would add a folder level: "a/b" gives a_b.lock. The path is only composed here; its
    // folder is not created.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.isEmpty())
        name = QStringLiteral("app");
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/brenmoor/run/")
           + name + QStringLiteral(".lock");
}

} // namespace tav
