/*
 * Shows the homepage command as a button in the corner of the tab bar. The base constructor sets
 * up the whole command, only its placement is replaced, and the button created here takes the
 * command as its default.
 */
#include "plugin/kxtavnotabpagehomepagecommand.h"

#include "tav/knotabpagebutton.h"

KxTavNoTabPageHomepageCommand::KxTavNoTabPageHomepageCommand(KxMainWindow* host, QObject* second)
    : KxTavHomepageCommand(host, second)
{
    setPlacement(TabBarCorner);
}

QWidget* KxTavNoTabPageHomepageCommand::createPocketWidget(QWidget* parent)
{
    auto* button = new KNoTabPageButton(parent);
    button->setDefaultCommand(this);
    return button;
}
