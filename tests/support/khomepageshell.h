#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <memory>

class KHomepageMainWindow;
class KxMainWindow;
class QUrl;
class QWebPage;

// A main window of the shell with the homepage tab open: the fixture of the
// tests that drive the tab end to end. The tab closes and the window goes
// with the object.
class KHomepageShell : public QObject
{
    Q_OBJECT
public:
    KHomepageShell();
    ~KHomepageShell() override;

    // The plugin's config.ini: the online homepage of the interface language
    // at home, and the in-view addresses (url1, url2, …).
    static bool writeConfig(const QByteArray& home, const QList<QByteArray>& inView = {});
    static KHomepageMainWindow& tab();

    // Shows a new main window and opens the homepage tab in it; false when
    // either did not happen.
    bool open();
    KxMainWindow* window() const { return m_window.get(); }
    QWebPage* page() const;
    // Loads url in the tab's main view; true when it loaded.
    bool load(const QUrl& url);

    // Message boxes, modal or not, are answered with OK from the event loop
    // and their texts kept, in order; the note that a collection arrived is
    // no message of this kind and is left alone.
    void answerMessageBoxes();
    const QStringList& messages() const { return m_messages; }
    void clearMessages() { m_messages.clear(); }

    // The document tabs of the window, and closing them all.
    int documentTabs() const;
    void closeDocumentTabs();

private:
    std::unique_ptr<KxMainWindow> m_window;
    QTimer m_answerer;
    QStringList m_messages;
};
