#include "kxstyle.h"

#include <QGuiApplication>

KxStyle::KxStyle(QStyle* base) : QProxyStyle(base)
{
}

QIcon KxStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    // An option can carry a direction, a palette or a state of its own.
    if (option)
        return QProxyStyle::standardIcon(standardIcon, option, widget);
    const int key = int(standardIcon) * 2 + (QGuiApplication::isRightToLeft() ? 1 : 0);
    const QString theme = QIcon::themeName();
    auto it = m_icons.find(key);
    if (it == m_icons.end() || it->theme != theme)
        it = m_icons.insert(key, {theme, QProxyStyle::standardIcon(standardIcon, nullptr, widget)});
    return it->icon;
}
