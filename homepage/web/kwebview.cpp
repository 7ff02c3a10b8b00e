#include "web/kwebview.h"

#include "web/kactionbudget.h"

KWebView::KWebView(QWidget* parent)
    : QWebView(parent)
{
    setAcceptDrops(false);
    // Watching from the start: every press the user makes in the view counts.
    KActionBudget::of(this);
}

KWebView::~KWebView()
{
    // No slot may hear from a view that is half destroyed.
    disconnect();
    stop();
}
