#pragma once

#include <QWebView>

// A web view that accepts no drag and drop, so that a file dropped onto the
// homepage never replaces it.
class KWebView : public QWebView
{
    Q_OBJECT
public:
    explicit KWebView(QWidget* parent = nullptr);
    ~KWebView() override;
};
