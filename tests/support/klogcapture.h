#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the lines of one logging category while it lives (those that
// begin with prefix, when one is given); other messages go on to the handler
// that was installed before. One at a time.
class KLogCapture
{
public:
    enum Option {
        Plain = 0,
        // A line logged at another level than warning is marked "<wrong level>".
        MarkOtherLevels = 1,
        // A line that holds a line feed is marked "<line feed inside>".
        MarkLineFeeds = 2,
    };
    explicit KLogCapture(const char* category, const QString& prefix = QString(), int options = Plain);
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
    int m_options;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};
