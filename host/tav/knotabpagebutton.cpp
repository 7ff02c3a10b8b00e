/*
 * A flat tool button that shows only its icon, loaded from the Qt resources.
 */
#include "tav/knotabpagebutton.h"

#include <QIcon>

KNoTabPageButton::KNoTabPageButton(QWidget* parent) : KToolButton(parent)
{
    setAutoRaise(true);
    setIcon(QIcon(QStringLiteral(":/icons/16x16/vrdhomewindow.png")));
    setToolButtonStyle(Qt::ToolButtonIconOnly);
}

KNoTabPageButton::~KNoTabPageButton() = default;
