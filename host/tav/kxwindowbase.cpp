/*
 * A plain main window that offers no action target itself.
 */
#include "tav/kxwindowbase.h"

KxWindowBase::KxWindowBase(QWidget* parent) : QMainWindow(parent) {}

KxWindowBase::~KxWindowBase() = default;

IActionTarget* KxWindowBase::actionTarget() const
{
    return nullptr;
}
