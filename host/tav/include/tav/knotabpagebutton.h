#pragma once

#include "tav/ktoolbutton.h"

// The button at the corner of the document tab bar.
class TAV_EXPORT KNoTabPageButton : public KToolButton
{
    Q_OBJECT
public:
    explicit KNoTabPageButton(QWidget* parent = nullptr);
    ~KNoTabPageButton() override;
};
