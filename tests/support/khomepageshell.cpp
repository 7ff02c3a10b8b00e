#include "khomepageshell.h"

#include "hptest.h"

#include "plugin/khomepage.h"
#include "tab/khomepagemainwindow.h"
#include "web/kwebview.h"

#include "tav/kdoctabbarex.h"
#include "tav/kmdiarea.h"
#include "tav/kxapplication.h"
#include "tav/kxmainwindow.h"
#include "tav/kxsubwindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebPage>

KHomepageShell::KHomepageShell()
{
    connect(&m_answerer, &QTimer::timeout, this, [this] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            // The note that a collection arrived tells of no failure: it is left alone.
            if (box && box->isVisible() && box->button(QMessageBox::Ok)
                && box->objectName() != QLatin1String("homepageCollectionNotice")) {
                m_messages << box->text();
                box->button(QMessageBox::Ok)->click();
            }
        }
    });
}

KHomepageShell::~KHomepageShell()
{
    if (m_window)
        tab().closeWindow();
}

bool KHomepageShell::writeConfig(const QByteArray& home, const QList<QByteArray>& inView)
{
    QByteArray ini = '[' + QByteArray::number(KxApplication::instance()->uiLanguageId()) + "]\nvrd=" + home + '\n';
    for (int i = 0; i < inView.size(); ++i)
        ini += "url" + QByteArray::number(i + 1) + '=' + inView.at(i) + '\n';
    return hptest::writeFile(QStringLiteral("addins/homepage/config.ini"), ini);
}

KHomepageMainWindow& KHomepageShell::tab()
{
    return KHomepage::instance()->mainWindow();
}

bool KHomepageShell::open()
{
    m_window.reset(KxApplication::instance()->createMainWindow());
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return false;
    KHomepage::instance()->showHomepage();
    return tab().mainView() != nullptr;
}

QWebPage* KHomepageShell::page() const
{
    return tab().mainView()->page();
}

bool KHomepageShell::load(const QUrl& url)
{
    // A load still running ends with false when this one replaces it.
    tab().mainView()->stop();
    QSignalSpy loaded(tab().mainView(), &QWebView::loadFinished);
    tab().mainView()->load(url);
    return hptest::waitForSignal(loaded) && loaded.last().at(0).toBool();
}

void KHomepageShell::answerMessageBoxes()
{
    m_answerer.start(20);
}

int KHomepageShell::documentTabs() const
{
    int n = 0;
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    for (int i = 0; i < bar->count(); ++i)
        n += qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget()) != nullptr;
    return n;
}

void KHomepageShell::closeDocumentTabs()
{
    KDocTabbarEx* bar = m_window->getMdiArea()->tabBarEx();
    for (int i = bar->count() - 1; i >= 0; --i) {
        if (qobject_cast<KxSubWindow*>(bar->subWindowAt(i)->widget()))
            m_window->getMdiArea()->closeTab(bar->subWindowAt(i));
    }
}
