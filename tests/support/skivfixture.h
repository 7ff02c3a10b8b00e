#pragma once

// What the cloud-account tests share: the client's settings and login window
// as seen from outside, which client library the shell's registry offers, and
// the scripted client's controls. The inline part needs only the client; the
// rest needs the plugin's binding of the client (KSkivClient::instance()).

#include <QApplication>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace skivtest {

// The client's own settings file in the test's configuration folder.
inline QString settingsPath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brenmoor"),
                     QStringLiteral("skiv"))
        .fileName();
}

// The client's "apppath" setting; an empty path removes it.
inline void setAppPath(const QString& path)
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    if (path.isEmpty())
        settings.remove(QStringLiteral("apppath"));
    else
        settings.setValue(QStringLiteral("apppath"), path);
}

inline QWidget* visibleLoginWindow()
{
    const QWidgetList widgets = QApplication::topLevelWidgets();
    for (QWidget* w : widgets) {
        if (w->objectName() == QLatin1String("skivLoginWindow") && w->isVisible())
            return w;
    }
    return nullptr;
}

enum class Library {
    None,       // no registry entry
    Real,       // the suite's client, staged in the application folder
    Scripted,   // the test's scripted client
    Unloadable, // an entry whose file is no library
};

// Registers the library under "driftcase" as the shell does (or removes the entry).
bool useLibrary(Library library);
// The desktop application's file next to the shell.
bool setDeskInAppFolder(bool present);
// Whether a file of this name is mapped into the process.
bool isMapped(const QString& fileName);

// The scripted client (bound through the registry); null when another is registered.
QObject* scripted();
void changeLogin(bool logined, const QString& vrdSKey, const QString& userInfo);
void setResults(int openWebsite, bool logout, int openVip);
QStringList calls();
void reset();

} // namespace skivtest
