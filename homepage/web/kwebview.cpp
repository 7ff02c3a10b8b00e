#include "web/kwebview.h"

#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>

KWebView::KWebView(QWidget* parent)
    : QWebView(parent)
{
}

KWebView::~KWebView()
{
    // No slot may hear from a view that is half destroyed.
    disconnect();
    stop();
}

void KWebView::dragEnterEvent(QDragEnterEvent* event)
{
    event->ignore();
}

void KWebView::dragMoveEvent(QDragMoveEvent* event)
{
    event->ignore();
}

void KWebView::dragLeaveEvent(QDragLeaveEvent* event)
{
    event->ignore();
}

void KWebView::dropEvent(QDropEvent* event)
{
    event->ignore();
}
