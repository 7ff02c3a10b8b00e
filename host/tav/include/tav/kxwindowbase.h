#pragma once

#include "tav/tavglobal.h"

#include <QMainWindow>

class IActionTarget;

class TAV_EXPORT KxWindowBase : public QMainWindow
{
    Q_OBJECT
public:
    explicit KxWindowBase(QWidget* parent = nullptr);
    ~KxWindowBase() override;

    // The window's own action target, or null when it has none.
    virtual IActionTarget* actionTarget() const;
};
