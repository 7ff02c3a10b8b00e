#pragma once

#include "plugin/kxtavhomepagecommand.h"

// The homepage button at the corner of the document tab bar. It has no
// meta-object of its own: it answers with that of KxTavHomepageCommand.
class KxTavNoTabPageHomepageCommand : public KxTavHomepageCommand
{
public:
    KxTavNoTabPageHomepageCommand(KxMainWindow* host, QObject* second);

    QWidget* createPocketWidget(QWidget* parent) override;
};
