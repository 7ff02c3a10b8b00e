#pragma once

#include "tav/tavglobal.h"

#include <QHash>
#include <QIcon>
#include <QProxyStyle>

// The application's style: the style Qt chose (or the one given with
// -style), keeping the standard icons it has made. Each sub-window asks for
// the icons of its system menu, and making one decodes its images afresh;
// the icons kept decode their images when painted, at the size painted.
class TAV_EXPORT KxStyle : public QProxyStyle
{
    Q_OBJECT
public:
    explicit KxStyle(QStyle* base);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    struct Cached
    {
        QString theme;
        QIcon icon;
    };
    // By pixmap and direction; an icon made under another icon theme is made again.
    mutable QHash<int, Cached> m_icons;
};
