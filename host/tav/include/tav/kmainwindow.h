#pragma once

#include "tav/kxwindowbase.h"

class KMdiArea;

class TAV_EXPORT KMainWindow : public KxWindowBase
{
    Q_OBJECT
public:
    explicit KMainWindow(QWidget* parent = nullptr);
    ~KMainWindow() override;

    // The document area; never null for a main window of the suite.
    KMdiArea* getMdiArea() const;

protected:
    KMdiArea* m_mdiArea = nullptr;
};
