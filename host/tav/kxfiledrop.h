#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class KxMainWindow;
class QMessageBox;
class QUrl;

// Files dropped onto a main window, or onto a tab of it that takes no drops
// itself (the homepage's view refuses them as a web page), open each in the
// suite application for its type. What cannot be opened (a folder, a file
// that cannot be read, an address of another machine) is listed in one
// message that does not block the window.
class KxFileDrop : public QObject
{
    Q_OBJECT
public:
    // Watches window's drops; window owns the object.
    explicit KxFileDrop(KxMainWindow* window);

    // The local files among urls that may be opened; each other one, with
    // why not, in refused.
    static QStringList openable(const QList<QUrl>& urls, QStringList* refused);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open(const QList<QUrl>& urls);
    void tell(const QStringList& refused);

    KxMainWindow* m_window;
    QPointer<QMessageBox> m_message;
};
