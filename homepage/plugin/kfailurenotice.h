#pragma once

#include "download/kdownloadfailure.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;

// Tells the user of failed template downloads without holding anything up:
// one notice at a time, opened from the event loop and never modal. Failures
// that come while it is on screen join it.
class KFailureNotice : public QObject
{
    Q_OBJECT
public:
    explicit KFailureNotice(QObject* parent = nullptr);
    ~KFailureNotice() override;

    // A failed download of templFile. Returns at once; the notice opens or
    // grows once control is back in the event loop.
    void add(const QString& templFile, const KDownloadFailure& failure);

    // The notice on screen, or null.
    QMessageBox* box() const;
    // What the notice says, or will say once it opens, as plain lines.
    QString text() const;

    // Names the file, and the template's title first when the link gave one.
    static QString firstLine(const QString& templFile, const QString& title = QString());
    static QString reasonLine(const KDownloadFailure& failure);
    static QString moreLine(int count);

private slots:
    void present();

private:
    Q_DISABLE_COPY(KFailureNotice)

    void forget(const QMessageBox* box);

    QPointer<QMessageBox> m_box;
    // The box this state belongs to; compared only, never used.
    const QMessageBox* m_current = nullptr;
    QString m_file;
    KDownloadFailure m_failure;
    bool m_hasFailure = false;
    int m_more = 0;
    bool m_scheduled = false;
};
