#include "web/kwebview.h"

KWebView::KWebView(QWidget* parent)
    : QWebView(parent)
{
    setAcceptDrops(false);
}

KWebView::~KWebView()
{
    // No slot may hear from a view that is half destroyed.
    disconnect();
    stop();
}
