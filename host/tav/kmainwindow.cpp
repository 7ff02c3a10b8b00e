/*
 * Creates the tabbed document area and installs it as the central widget, which QMainWindow owns.
 */
#include "tav/kmainwindow.h"

#include "tav/kmdiarea.h"

KMainWindow::KMainWindow(QWidget* parent) : KxWindowBase(parent)
{
    m_mdiArea = new KMdiArea(this);
    setCentralWidget(m_mdiArea);
}

KMainWindow::~KMainWindow() = default;

KMdiArea* KMainWindow::getMdiArea() const
{
    return m_mdiArea;
}
