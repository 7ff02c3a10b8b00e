#include "kxstyle.h"

#include "kxstandardiconengine.h"

#include <QFile>
#include <QGuiApplication>

namespace {

// The files of the style's own icon for the standard icons the shell shows
// in its menus and tool bar; none where the icon comes from elsewhere.
QVector<KxStandardIconEngine::File> styleFiles(QStyle::StandardPixmap standardIcon)
{
    QString name, theme;
    switch (standardIcon) {
    case QStyle::SP_DialogOpenButton:
        name = QStringLiteral("standardbutton-open");
        theme = QStringLiteral("document-open");
        break;
    case QStyle::SP_DialogSaveButton:
        name = QStringLiteral("standardbutton-save");
        theme = QStringLiteral("document-save");
        break;
    default:
        return {};
    }
    // An icon theme's icon goes first; such icons load by size anyway.
    if (!QIcon::themeName().isEmpty() && QIcon::hasThemeIcon(theme))
        return {};
    QVector<KxStandardIconEngine::File> files;
    for (int size : {16, 32, 128}) {
        const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/%1-%2.png").arg(name).arg(size);
        if (!QFile::exists(path))
            return {};
        files.append({QSize(size, size), path});
    }
    return files;
}

} // namespace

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
    if (it == m_icons.end() || it->theme != theme) {
        // Decoded when painted, and only at the size painted.
        const QIcon icon(new KxStandardIconEngine(baseStyle(), standardIcon, styleFiles(standardIcon)));
        it = m_icons.insert(key, {theme, icon});
    }
    return it->icon;
}
