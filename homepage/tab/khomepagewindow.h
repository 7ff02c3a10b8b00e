#pragma once

#include <QIcon>
#include <QObject>

class KHomepageServices;
class KWebView;
class KxPluginSubWindow;

// A plugin tab of the shell's main window, driven by a few entry points.
class KHomepageWindow : public QObject
{
    Q_OBJECT
public:
    // services: the plugin's downloads and shortcuts; not owned.
    explicit KHomepageWindow(KHomepageServices* services);
    ~KHomepageWindow() override;

    bool hasWindow() const;
    bool isWindowActive() const;
    void activateWindow();
    void openWindow();
    void closeWindow();
    KxPluginSubWindow* subWindow() const;
    void setTabTitle(const QString& title);

    virtual void initContent();
    virtual QIcon windowIcon() const = 0;

protected slots:
    virtual void windowActivateEvent();
    virtual void windowDeactivateEvent();

protected:
    virtual void createTabWindow();

    KHomepageServices* m_services;
    KxPluginSubWindow* m_subWindow = nullptr;
    KWebView* m_view = nullptr;
    KWebView* m_waitView = nullptr;
};
