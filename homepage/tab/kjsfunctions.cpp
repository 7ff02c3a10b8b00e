/*
 * Exposes this object to the main frame's scripts as KJsFunctions, provided the document there is
 * trusted, and passes their navigateToHome calls to the window.
 */
#include "tab/kjsfunctions.h"

#include "tab/khomepagemainwindow.h"
#include "web/ktrusteddocument.h"

#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

KJsFunctions::KJsFunctions(KHomepageMainWindow* window, QWebView* view)
    : QObject(nullptr)
    , m_window(window)
    , m_view(view)
{
}

void KJsFunctions::populateJavaScriptWindowObject()
{
    // m_view is a QPointer, so it reads as null once the view is destroyed.
    if (!m_view || !m_view->page())
        return;
    QWebFrame* frame = m_view->page()->mainFrame();
    // Pages of other sites reached through links get nothing of ours.
    if (KTrustedDocument::isTrusted(frame))
        frame->addToJavaScriptWindowObject(QStringLiteral("KJsFunctions"), this);
}

void KJsFunctions::navigateToHome()
{
    if (m_window)
        m_window->navigateToHome();
}
