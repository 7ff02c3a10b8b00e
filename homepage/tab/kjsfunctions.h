#pragma once

#include <QObject>
#include <QPointer>

class KHomepageMainWindow;
class QWebView;

// Lets the homepage ask for itself to be loaded again.
class KJsFunctions : public QObject
{
    Q_OBJECT
public:
    KJsFunctions(KHomepageMainWindow* window, QWebView* view);

public slots:
    void populateJavaScriptWindowObject();
    void navigateToHome();

private:
    KHomepageMainWindow* m_window;
    QPointer<QWebView> m_view;
};
