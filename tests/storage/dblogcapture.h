#pragma once

#include <QStringList>
#include <QtGlobal>

#include <cstring>

// Collects the lines of the "homepage.db" category while it lives; other
// messages go on to the handler that was installed before. A line that holds
// a line feed is marked.
class DbLogCapture
{
public:
    DbLogCapture()
    {
        lines().clear();
        previous() = qInstallMessageHandler(&DbLogCapture::handle);
    }
    ~DbLogCapture() { qInstallMessageHandler(previous()); }
    Q_DISABLE_COPY(DbLogCapture)

    // Puts an event of the test's own between the lines, in order.
    void note(const QString& event) { lines() << event; }

    // What has been collected so far, for the message of a failed check.
    QString text() const { return QStringLiteral("log: ") + lines().join(QStringLiteral(" | ")); }

    QStringList takeLines()
    {
        const QStringList taken = lines();
        lines().clear();
        return taken;
    }

private:
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler h = nullptr;
        return h;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (context.category && std::strcmp(context.category, "homepage.db") == 0) {
            // A line of its own, at warning level, and nothing else.
            QString line = type == QtWarningMsg ? message : QStringLiteral("<wrong level> ") + message;
            if (line.contains(QLatin1Char('\n')))
                line.prepend(QStringLiteral("<line feed inside> "));
            lines() << line;
            return;
        }
        if (previous())
            previous()(type, context, message);
    }
};
