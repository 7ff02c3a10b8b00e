#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;

// Tells the user that a downloaded template collection has arrived, and
// where: a collection does not open, so nothing else would show it. One
// notice at a time, opened from the event loop, never modal and never taking
// the keyboard; collections that arrive while it is on screen join it.
class KCollectionNotice : public QObject
{
    Q_OBJECT
public:
    explicit KCollectionNotice(QObject* parent = nullptr);
    ~KCollectionNotice() override;

    // The collection saved at path. Returns at once.
    void add(const QString& path);

    // The notice on screen, or null.
    QMessageBox* box() const;
    // What it says, or will say once it opens, as plain lines.
    QString text() const;

private:
    Q_DISABLE_COPY(KCollectionNotice)

    void present();
    void forget(const QMessageBox* box);

    QPointer<QMessageBox> m_box;
    const QMessageBox* m_current = nullptr; // compared only
    QString m_path;
    int m_more = 0;
    bool m_scheduled = false;
};
