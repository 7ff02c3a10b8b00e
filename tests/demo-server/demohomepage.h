#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>

class KDemoServer;
class KHomepageMainWindow;
class QWebFrame;

// The real plugin's homepage tab showing the demo homepage, for the
// end-to-end tests: the installation it needs, and reading and driving the
// page in the tab as a user would.
namespace demohome {

// Copies the staged pages into the test's application folder and writes a
// config.ini naming the server's homepages (every application and the
// template gallery in view), a setup.cfg and an oem.ini. Before the address
// set is read: once per process.
bool install(const KDemoServer& server);

KHomepageMainWindow& tab();
QWebFrame* frame();
// For messages: the address of the main view's page.
QString pageUrl();
QVariant js(const QString& script);
bool exists(const QString& selector);
QString text(const QString& selector);
// The texts of the elements the selector finds, in document order.
QStringList texts(const QString& selector);
// A script's click: for what stays inside the page.
void click(const QString& selector);
// A click of the mouse on the element, as a user makes it.
void mouseClick(const QString& selector);
// The middle of the element in the view, scrolled into sight first.
QPoint middleOf(const QString& selector);

// Loads the homepage again, as the local page's Retry does; the waits below
// then wait for the new page, not the one it replaces.
void navigateHome();
// Waits for the online gallery with its download links.
bool waitForGallery();
// Waits until the local page stands in for the online one and its script
// has run: its texts are set by the script after the markup is parsed, and
// its load reports no success (it replaces a failed load).
bool waitForLocalPage();

// A description of the element with the keyboard's focus: its id, else its
// classes but those of a state (is-…), with the card or tile it belongs to
// ("button.icon-btn.pin@/home/ann/a.vrd"); empty when nothing has it.
QString focused();

} // namespace demohome
