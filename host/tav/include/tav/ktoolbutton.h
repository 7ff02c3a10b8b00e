#pragma once

#include "tav/tavglobal.h"

#include <QPointer>
#include <QToolButton>

class KCommand;

// A tool button that follows its default command's state and triggers it.
class TAV_EXPORT KToolButton : public QToolButton
{
    Q_OBJECT
public:
    explicit KToolButton(QWidget* parent = nullptr);
    ~KToolButton() override;

    void setDefaultCommand(KCommand* command);
    KCommand* defaultCommand() const;

private:
    void syncFromCommand();
    QPointer<KCommand> m_command;
};
