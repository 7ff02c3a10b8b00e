#pragma once

#include "tab/khomepagewindow.h"

#include <QIcon>
#include <QPointer>
#include <QStackedLayout>
#include <QUrl>

#include <memory>

class KHomePageJSApi;
class KJsFunctions;
class KWebPage;
class KxRecentDocumentsWatcher;
class QCloseEvent;

// The controller of the single "Homepage" tab: creates the tab with its two
// views (waiting page and homepage), loads the homepage, and forgets the tab
// when the shell closes it.
class KHomepageMainWindow : public KHomepageWindow
{
    Q_OBJECT
public:
    explicit KHomepageMainWindow(KHomepageServices* services);
    ~KHomepageMainWindow() override;

    void initContent() override;
    QIcon windowIcon() const override;

    // The start-up open: the tab now, its first load when it is first shown.
    void openWindowDeferred();
    bool isHomepageTabCurrent() const;

    // Makes the next tab's page once the shell is idle, so that opening the
    // tab does not wait for it. The page requests nothing until its tab
    // opens; it belongs to the current main window until then, and a tab
    // opened meanwhile makes its own.
    void preparePageAhead();
    KWebPage* pageAhead() const;

    void setupWebPage();
    void setupWaitView();
    void setupLayout();
    void navigateToHome();
    void loadHomepage();
    void showMainView();

    KWebView* mainView() const { return m_view; }
    KWebView* waitView() const { return m_waitView; }
    QStackedLayout* layout() const { return m_layout; }
    KHomePageJSApi* jsApi() const { return m_jsApi.get(); }
    bool homeRequested() const { return m_homeRequested; }

    // The login-change script for the page, with both texts as safe literals.
    static QString loginScript(bool logined, const QString& sessionKey, const QString& userInfo);

signals:
    // The main view finished a load (with or without success).
    void pageLoaded();

protected:
    void createTabWindow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

protected slots:
    // A link clicked in a trusted document of the main view.
    void linkClickedEvent(const QUrl& url);
    // An http or https link clicked in a foreign document: the system's browser only.
    void foreignLinkClickedEvent(const QUrl& url);
    void stateChangedEvent(int state);
    void windowCloseEvent(QCloseEvent* event);
    void onLoadFinished(bool ok);
    void onSkivLoginStatusChange();
    // The desktop's recent list changed: the page hears of it now, or when its tab is next current.
    void onRecentDocumentsChange();
    void recentDocumentsTabCurrentEvent();
    // The user may have saved a template in another tab: the page asks again.
    void userTemplatesTabCurrentEvent();

private:
    void releaseContent();
    // The keyboard of the tab goes to the view it shows.
    void focusShownView();
    // Whether the main view's budget allows one more action outside it.
    bool mayAct(const char* action) const;
    void announceRecentDocumentsChange();
    // Starts the download of a template link; refuses names that would leave the template folder.
    void downloadTemplate(const QUrl& url, const QString& category, const QString& name, const QString& md5);

    std::unique_ptr<KJsFunctions> m_jsFunctions;
    std::unique_ptr<KHomePageJSApi> m_jsApi;
    // The current tab's layout; it belongs to the tab and goes with it.
    QPointer<QStackedLayout> m_layout;
    bool m_homeRequested = false;
    // The tab was made at start-up behind a document: its first show loads it.
    bool m_loadOnShow = false;
    mutable QIcon m_icon;
    QPointer<KWebPage> m_pageAhead;
    QPointer<KxRecentDocumentsWatcher> m_recentWatcher;
    bool m_recentChangePending = false;
};
