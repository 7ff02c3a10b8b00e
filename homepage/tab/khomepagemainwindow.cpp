#include "tab/khomepagemainwindow.h"

#include "config/khomepageconfig.h"
#include "config/khomepagesettings.h"
#include "jsapi/khomepagejsapi.h"
#include "jsapi/khomepageservices.h"
#include "jsapi/kskivbridge.h"
#include "jsapi/ktextarray.h"
#include "shell/kdocumentopener.h"
#include "tab/kjsfunctions.h"
#include "tab/klinkaction.h"
#include "web/kactionbudget.h"
#include "web/knetworkcookies.h"
#include "web/ktrusteddocument.h"
#include "web/kwebcache.h"
#include "web/kwebpage.h"
#include "web/kwebview.h"

#include "tav/kdoctab.h"
#include "tav/kdoctabbar.h"
#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxpluginsubwindow.h"
#include "tav/kxrecentdocumentswatcher.h"
#include "tav/tav.h"

#include "driftcase/kskivclient.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QMdiSubWindow>
#include <QNetworkRequest>
#include <QStackedLayout>
#include <QTimer>
#include <QWebFrame>
#include <QWebHistory>
#include <QWebSettings>

KHomepageMainWindow::KHomepageMainWindow(KHomepageServices* services)
    : KHomepageWindow(services)
{
}

KHomepageMainWindow::~KHomepageMainWindow()
{
    // After a closed tab the pointers are null already, and a second release does nothing.
    releaseContent();
}

QIcon KHomepageMainWindow::windowIcon() const
{
    // Made once: a new icon decodes its image again.
    if (m_icon.isNull())
        m_icon = QIcon(QStringLiteral(":/icons/16x16/vrdhomewindow.png"));
    return m_icon;
}

void KHomepageMainWindow::createTabWindow()
{
    KxApplication* app = KxApplication::instance();
    KxMainWindow* mainWindow = app ? app->currentMainWindow() : nullptr;
    if (!mainWindow)
        return;
    m_subWindow = mainWindow->newPluginSubWindow();
    if (!m_subWindow)
        return;

    if (KMdiArea* area = mainWindow->getMdiArea()) {
        if (KDocTabbarEx* bar = area->tabBarEx()) {
            // The only tab is at the front and current already.
            const int n = bar->count();
            QMdiSubWindow* added = n > 1 ? bar->subWindowAt(n - 1) : nullptr;
            if (added) {
                bar->removeTab(added);
                bar->insertSubWindow(0, added, false);
            }
        }
    }

    connect(m_subWindow, SIGNAL(windowActivateEvent()), this, SLOT(windowActivateEvent()));
    connect(m_subWindow, SIGNAL(windowDeactivateEvent()), this, SLOT(windowDeactivateEvent()));
    connect(m_subWindow, SIGNAL(windowCloseEvent(QCloseEvent*)), this, SLOT(windowCloseEvent(QCloseEvent*)));
    m_subWindow->setDefaultIcon(windowIcon());
    m_subWindow->setContentsMargins(0, 1, 0, 0);
    m_subWindow->setTooltip(tr("Homepage", "tooltip"));
    setTabTitle(tr("Homepage", "title"));

    m_view = new KWebView(m_subWindow);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_waitView = new KWebView(m_subWindow);
    m_waitView->setContextMenuPolicy(Qt::NoContextMenu);

    // Back from an in-view page, as in a browser, wherever the focus is in the tab.
    auto* back = new QAction(m_subWindow);
    back->setShortcuts(QKeySequence::Back);
    back->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(back, &QAction::triggered, m_view, [view = m_view] {
        if (view->history()->canGoBack())
            view->back();
    });
    m_subWindow->addAction(back);

    m_subWindow->installEventFilter(this);

    m_recentWatcher = new KxRecentDocumentsWatcher(this);
    connect(m_recentWatcher, &KxRecentDocumentsWatcher::changed, this, &KHomepageMainWindow::onRecentDocumentsChange);
    connect(m_subWindow, &KxPluginSubWindow::windowActivateEvent, this,
            &KHomepageMainWindow::recentDocumentsTabCurrentEvent);
    connect(m_subWindow, &KxPluginSubWindow::windowActivateEvent, this,
            &KHomepageMainWindow::userTemplatesTabCurrentEvent);

    // One connection serves every tab, so the page hears of each change once.
    if (KSkivBridge::isSkivRegistered()) {
        if (KSkivClient* client = KSkivClient::instance())
            connect(client, SIGNAL(LoginStatusChange()), this, SLOT(onSkivLoginStatusChange()),
                    Qt::UniqueConnection);
    }
}

// Loads at once, whether or not the tab is in front. The layout must exist before
// navigateToHome(), which chooses the view to show in it. Without a subwindow and views the steps
// return without doing anything.
void KHomepageMainWindow::initContent()
{
    setupWebPage();
    setupWaitView();
    setupLayout();
    navigateToHome();
}

// Creates the tab but loads the page only if the tab is in front; otherwise m_loadOnShow leaves
// that to eventFilter(). While a tab is open, another call does nothing.
void KHomepageMainWindow::openWindowDeferred()
{
    if (m_subWindow)
        return;
    createTabWindow();
    if (!m_subWindow)
        return;
    // Done also for a tab in the background, so the first show has only the layout and the loading
    // left.
    setupWebPage();
    setupWaitView();
    if (isHomepageTabCurrent()) {
        setupLayout();
        navigateToHome();
    } else {
        m_loadOnShow = true;
    }
}

// Recognizes the tab by the caption of the current tab button, not by the subwindow. A missing
// application, window, bar or button counts as not current, and loading then waits for the show
// event.
bool KHomepageMainWindow::isHomepageTabCurrent() const
{
    KxApplication* app = KxApplication::instance();
    KxMainWindow* mainWindow = app ? app->currentMainWindow() : nullptr;
    KMdiArea* area = mainWindow ? mainWindow->getMdiArea() : nullptr;
    if (!area || !area->tabBarEx())
        return false;
    KDocTabbar* bar = area->tabBarEx()->findChild<KDocTabbar*>();
    if (!bar)
        return false;
    KDocTab* tab = bar->tabButton(bar->currentIndex());
    if (!tab)
        return false;
    // The caption's own translation: a catalogue that translated the two
    // differently would otherwise never find the tab.
    return tab->text().compare(tr("Homepage", "title"), Qt::CaseInsensitive) == 0;
}

bool KHomepageMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Only a tab still waiting for its first show loads here: navigateToHome
    // itself shows the tab, and that show must not build or load a second time.
    if (watched == m_subWindow && m_subWindow && event->type() == QEvent::Show && m_loadOnShow) {
        setupLayout();
        navigateToHome();
    }
    // False lets the event go on to the subwindow, which still has to handle its own show.
    return false;
}

namespace {
void enablePageSettings(QWebSettings* settings)
{
    KWebPage::restrictSettings(settings);
}

// The part of a homepage page that no tab state goes into.
KWebPage* newPage(QObject* parent)
{
    auto* page = new KWebPage(parent);
    // The answer is not needed: QtWebKit creates the main frame on the first call, so that work is
    // done here and not when the page is first used.
    page->mainFrame();
    // Links that lead away from local content are then not followed by the page but reported
    // through linkClicked, where linkClickedEvent() decides.
    page->setLinkDelegationPolicy(QWebPage::DelegateExternalLinks);
    enablePageSettings(page->settings());
    return page;
}
} // namespace

// Builds a page for the next tab while none is open. The timer of 0 ms lets the current event,
// such as the closing of a tab, finish first.
void KHomepageMainWindow::preparePageAhead()
{
    KxApplication* app = KxApplication::instance();
    KxMainWindow* mainWindow = app ? app->currentMainWindow() : nullptr;
    if (!mainWindow || m_pageAhead)
        return;
    // Goes with the window when that closes first.
    QTimer::singleShot(0, mainWindow, [this, mainWindow] {
        // Tested again, because a tab may have opened or another call may have built the page
        // before the timer ran.
        if (!m_subWindow && !m_pageAhead)
            m_pageAhead = newPage(mainWindow);
    });
}

KWebPage* KHomepageMainWindow::pageAhead() const
{
    return m_pageAhead.data();
}

void KHomepageMainWindow::setupWebPage()
{
    if (!m_view)
        return;
    KWebPage* page = m_pageAhead.data();
    m_pageAhead = nullptr;
    if (page)
        page->setParent(m_view);
    else
        page = newPage(m_view);
    KHomepageConfig* config = KHomepageConfig::instance();
    page->setHomeUrl(config->homeUrl());
    page->setLocalHomeUrl(config->localHomeUrl());
    m_view->setPage(page);
    KWebCache::setupCache(page->networkAccessManager());

    // The old objects go before the new ones take their names in the page.
    m_jsFunctions.reset();
    m_jsFunctions = std::make_unique<KJsFunctions>(this, m_view);
    connect(page->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, m_jsFunctions.get(),
            &KJsFunctions::populateJavaScriptWindowObject);

    m_jsApi.reset();
    m_jsApi = std::make_unique<KHomePageJSApi>(m_view, m_services);
    m_jsApi->setFinishHandler([this] { showMainView(); });

    page->networkAccessManager()->setCookieJar(new KNetWorkCookies(homepageCookiePath(), page->networkAccessManager()));

    connect(m_view, &QWebView::linkClicked, this, &KHomepageMainWindow::linkClickedEvent);
    connect(page, &KWebPage::foreignLinkClicked, this, &KHomepageMainWindow::foreignLinkClickedEvent);
    connect(m_view, &QWebView::loadFinished, this, &KHomepageMainWindow::onLoadFinished);
}

void KHomepageMainWindow::setupWaitView()
{
    // Only Chinese interfaces ever load the waiting page; other languages
    // skip building its page.
    KxApplication* app = KxApplication::instance();
    if (!m_waitView || !app || app->uiLanguageId() != 2052)
        return;
    m_waitView->page()->setLinkDelegationPolicy(QWebPage::DelegateExternalLinks);
    enablePageSettings(m_waitView->settings());
}

void KHomepageMainWindow::setupLayout()
{
    // One layout per tab: a second one would not be installed, yet would take
    // the views out of the first and leave them at their default size.
    if (!m_subWindow || (m_layout && m_layout->parentWidget() == m_subWindow))
        return;
    m_layout = new QStackedLayout(m_subWindow);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    m_layout->addWidget(m_waitView);
    m_layout->addWidget(m_view);
    connect(m_layout, &QStackedLayout::currentChanged, this, [this] { focusShownView(); });
    focusShownView();
}

void KHomepageMainWindow::focusShownView()
{
    QWidget* shown = m_layout ? m_layout->currentWidget() : nullptr;
    if (!m_subWindow || !shown)
        return;
    // Whoever gives the tab the keyboard (its coming forward, a click on its
    // tab) gives it to the page, so that Tab and the arrows work in it at once.
    QWidget* focused = QApplication::focusWidget();
    const bool inTab = focused && (focused == m_subWindow || m_subWindow->isAncestorOf(focused));
    m_subWindow->setFocusProxy(shown);
    if (inTab)
        shown->setFocus(Qt::OtherFocusReason);
}

void KHomepageMainWindow::navigateToHome()
{
    if (!m_subWindow)
        return;
    // Must be cleared before show(), which sends the show event to eventFilter() while this
    // function is still running.
    m_loadOnShow = false;
    m_subWindow->show();
    KxApplication* app = KxApplication::instance();
    if (app && app->uiLanguageId() == 2052) {
        // The waiting page stays in front until showMainView() is called; the homepage loads
        // behind it.
        if (m_layout)
            m_layout->setCurrentIndex(0);
        if (m_waitView)
            m_waitView->load(QUrl(KHomepageConfig::instance()->waitUrl()));
    } else if (m_layout) {
        // For other languages there is no waiting page, so the main view is in front from the
        // start.
        m_layout->setCurrentIndex(1);
    }
    loadHomepage();
}

void KHomepageMainWindow::loadHomepage()
{
    m_homeRequested = true;
    const QUrl url(KHomepageConfig::instance()->homeUrl());
    if (!url.isValid() || !m_view)
        return;
    m_view->stop();
    QNetworkRequest request(url);
    // PreferCache takes a stored copy even when it is out of date and goes to the network only
    // without one. The attribute below lets the answer be stored for the next time.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    m_view->load(request, QNetworkAccessManager::GetOperation, QByteArray());
}

// Reached from the finish handler of m_jsApi and from onLoadFinished(), in either order; the
// second call changes nothing.
void KHomepageMainWindow::showMainView()
{
    if (m_subWindow && m_layout)
        m_layout->setCurrentIndex(1);
}

void KHomepageMainWindow::onLoadFinished(bool)
{
    // The success flag is ignored: after a failed load the main view is shown too, so the user is
    // not left on the waiting page.
    showMainView();
    emit pageLoaded();
}

void KHomepageMainWindow::windowCloseEvent(QCloseEvent*)
{
    // Stopping and flushing need m_view, so they come before releaseContent() sets it to null.
    if (m_view) {
        m_view->stop();
        // The next tab's jar reads the file, maybe before this one is gone.
        if (auto* jar = qobject_cast<KNetWorkCookies*>(m_view->page()->networkAccessManager()->cookieJar()))
            jar->flush();
    }
    releaseContent();
    // Called after the release, because the page is built only when m_subWindow is null.
    preparePageAhead();
}

void KHomepageMainWindow::releaseContent()
{
    m_loadOnShow = false;
    delete m_recentWatcher;
    m_recentChangePending = false;
    m_layout = nullptr;
    m_subWindow = nullptr;
    m_view = nullptr;
    m_waitView = nullptr;
    m_jsFunctions.reset();
    m_jsApi.reset();
}

void KHomepageMainWindow::linkClickedEvent(const QUrl& url)
{
    const KLinkAction action = KLinkAction::decide(url, KHomepageConfig::instance()->isInViewUrl(url));
    switch (action.kind) {
    case KLinkAction::LoadInView:
        if (m_view)
            m_view->load(url);
        break;
    case KLinkAction::Download:
        downloadTemplate(url, action.category, action.name, action.md5);
        break;
    case KLinkAction::NewDocument:
        if (KxApplication::instance() && KxApplication::instance()->currentMainWindow() && mayAct("a newdoc link"))
            newBlankDocument();
        break;
    case KLinkAction::LoadInFrame:
        if (m_view && m_view->page()->currentFrame())
            m_view->page()->currentFrame()->load(url);
        break;
    case KLinkAction::OpenExternally:
        // An address the system opener refuses draws nothing.
        if (!isExternalAddress(url) || mayAct("a link for the browser"))
            openUrlExternally(url);
        break;
    }
}

void KHomepageMainWindow::foreignLinkClickedEvent(const QUrl& url)
{
    if (!isExternalAddress(url) || mayAct("a foreign document's link for the browser"))
        openUrlExternally(url);
}

bool KHomepageMainWindow::mayAct(const char* action) const
{
    KActionBudget* budget = m_view ? KActionBudget::of(m_view) : nullptr;
    return budget && budget->allow(action);
}

void KHomepageMainWindow::downloadTemplate(const QUrl& url, const QString& category, const QString& name,
                                           const QString& md5)
{
    if (m_services)
        m_services->downloadTemplate(url, category, name, md5);
}

// A partially checked state matches neither case and leaves the setting as it is.
void KHomepageMainWindow::stateChangedEvent(int state)
{
    if (state == Qt::Unchecked)
        setStartWithBlank(false);
    else if (state == Qt::Checked)
        setStartWithBlank(true);
}

QString KHomepageMainWindow::loginScript(bool logined, const QString& sessionKey, const QString& userInfo)
{
    // QString::arg with several arguments fills every placeholder in one pass.
    return QStringLiteral("notifyIsLogined(%1, '%2', '%3')")
        .arg(logined ? QStringLiteral("true") : QStringLiteral("false"), KTextArray::escape(sessionKey),
             KTextArray::escape(userInfo));
}

void KHomepageMainWindow::onSkivLoginStatusChange()
{
    // The connection to the client outlives a closed tab, so this slot can run when there is no
    // view.
    if (!m_subWindow || !m_view)
        return;
    // The script carries the session key: a document from elsewhere never gets it.
    QWebFrame* frame = m_view->page()->mainFrame();
    // Tested before the login data is fetched, so for a refused document the key is not even read.
    if (!KTrustedDocument::isTrusted(frame))
        return;
    KSkivClient* client = KSkivClient::instance();
    if (!client)
        return;
    const KActiveLoginInfoCache cache = client->activeLoginInfoCache();
    frame->evaluateJavaScript(loginScript(cache.logined(), cache.vrdSKey(), cache.userInfo()));
}

void KHomepageMainWindow::onRecentDocumentsChange()
{
    if (!m_subWindow)
        return;
    if (m_subWindow->isActive())
        announceRecentDocumentsChange();
    else
        m_recentChangePending = true;
}

void KHomepageMainWindow::recentDocumentsTabCurrentEvent()
{
    if (m_recentChangePending)
        announceRecentDocumentsChange();
    // A change the system did not report (the list's folder made later) is found here.
    if (m_recentWatcher)
        m_recentWatcher->check();
}

void KHomepageMainWindow::userTemplatesTabCurrentEvent()
{
    QWebFrame* frame = m_view ? m_view->page()->mainFrame() : nullptr;
    if (frame && KTrustedDocument::isTrusted(frame))
        frame->evaluateJavaScript(QStringLiteral("window.dispatchEvent(new Event('usertemplateschange'))"));
}

void KHomepageMainWindow::announceRecentDocumentsChange()
{
    m_recentChangePending = false;
    if (!m_view)
        return;
    // Even that the user's documents changed is no business of a document from elsewhere.
    QWebFrame* frame = m_view->page()->mainFrame();
    if (!KTrustedDocument::isTrusted(frame))
        return;
    frame->evaluateJavaScript(QStringLiteral("window.dispatchEvent(new Event('recentdocumentschange'))"));
}
