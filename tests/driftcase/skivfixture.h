#pragma once

// What the cloud-account tests look at from outside the client.

#include <QApplication>
#include <QSettings>
#include <QString>
#include <QWidget>

namespace skivfixture {

// The client's own settings file in the test's configuration folder.
inline QString settingsPath()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("brenmoor"),
                     QStringLiteral("skiv"))
        .fileName();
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

} // namespace skivfixture
