#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>

class QMessageBox;
class QWidget;

// Tells the user of files that a main window was asked to open and could
// not, without holding the window up: one message at a time, opened from the
// event loop (the window may not be on screen yet) and never modal. Files
// that fail while it is on screen join it.
class KxOpenFailureNotice : public QObject
{
    Q_OBJECT
public:
    explicit KxOpenFailureNotice(QWidget* window);
    ~KxOpenFailureNotice() override;

    // Why path cannot be opened as a document, in the interface language;
    // empty when it can be.
    static QString reason(const QString& path);

    void add(const QString& path, const QString& reason);
    // The message on screen, or null.
    QMessageBox* box() const;
    // What it says, or will say once it opens, as plain lines.
    QString text() const;

private:
    void present();

    QPointer<QWidget> m_window;
    QPointer<QMessageBox> m_box;
    QStringList m_lines;
    bool m_scheduled = false;
};
