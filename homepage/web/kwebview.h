#pragma once

#include <QWebView>

class QDragEnterEvent;
class QDragLeaveEvent;
class QDragMoveEvent;
class QDropEvent;

// A web view that refuses every drag and drop, so that a file dropped onto
// the homepage never replaces it.
class KWebView : public QWebView
{
    Q_OBJECT
public:
    explicit KWebView(QWidget* parent = nullptr);
    ~KWebView() override;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
