#pragma once

#include "tav/tavglobal.h"

#include <QWidget>

class QCloseEvent;
class QIcon;

// A tab page for plugins. Its parent widget is the tab's QMdiSubWindow,
// whose window title is the tab's caption.
class TAV_EXPORT KxPluginSubWindow : public QWidget
{
    Q_OBJECT
public:
    explicit KxPluginSubWindow(QWidget* parent = nullptr);
    ~KxPluginSubWindow() override;

    bool isActive() const;
    // Brings the tab to the front.
    void activate();
    // Closes the tab; emits windowCloseEvent while closing, then the shell
    // deletes the page (later, from the event loop). A handler that ignores
    // the event keeps the tab open; the result is then false.
    bool close();
    void setDefaultIcon(const QIcon& icon);
    void setTooltip(const QString& tooltip);

signals:
    void windowActivateEvent();
    void windowDeactivateEvent();
    void windowCloseEvent(QCloseEvent* event);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    friend class KDocTabbarEx;
    friend class KxMainWindow;
    void setActive(bool active);
    bool m_active = false;
    bool m_closing = false;
};
