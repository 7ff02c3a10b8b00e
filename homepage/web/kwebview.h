#pragma once

#include <QWebView>

// A web view that accepts no drag and drop, so that a file dropped onto the
// homepage never replaces it. Its page's actions outside it draw on its
// KActionBudget.
class KWebView : public QWebView
{
    Q_OBJECT
public:
    explicit KWebView(QWidget* parent = nullptr);
    ~KWebView() override;
};
