#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the messages of one logging category while it lives, when given
// only those that start with prefix; every other message goes on to the
// handler installed before. A message at another level than warning is
// marked "<not a warning> ", one that holds a line feed "<line feed inside> ".
// Messages of other threads are collected too. One capture at a time.
class KLogCapture
{
public:
    explicit KLogCapture(const char* category, const QString& prefix = QString());
    ~KLogCapture();
    Q_DISABLE_COPY(KLogCapture)

    QStringList lines() const;
    QStringList takeLines();
    // Puts an event of the test's own between the lines, in order.
    void note(const QString& event);
    // What has been collected so far, for the message of a failed check.
    QString text() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QByteArray m_category;
    QString m_prefix;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
