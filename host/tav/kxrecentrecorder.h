#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QImage;
class QThread;

// Writes what the desktop keeps of the documents the suite opens and saves
// (their entries in a list of recent files, their thumbnails), and the
// entries taken out of such a list, on a worker
// thread, so that no window waits for a long list or a slow disk. A list is
// written at most once an interval: what comes meanwhile goes into the next
// write, which merges it into the list as it is then. A thumbnail is
// written before the list write that follows it, so that whoever hears of
// the new entry finds its picture. One per application; when the
// application ends, what is pending is written first.
class KxRecentRecorder : public QObject
{
    Q_OBJECT
public:
    static constexpr int IntervalMs = 1000;
    // The longest the end of the application waits for pending writes.
    static constexpr int QuitWaitMs = 2000;

    // The application's, made at the first call; null without an application.
    static KxRecentRecorder* instance();
    // flush() of the application's recorder, when it has one.
    static bool flushExisting(int timeoutMs);
    // Writes what is pending, for at most QuitWaitMs, when there is a recorder.
    static void writePendingAtQuit();

    ~KxRecentRecorder() override;

    // Records the file in the list at listPath, stamped with the time of the call.
    void record(const QString& listPath, const QString& file);
    // Takes the file's entries out of the list at listPath, in turn with the records.
    void remove(const QString& listPath, const QString& file);
    // Writes picture as the file's thumbnail, unless the file changes before.
    void writeThumbnail(const QString& file, const QImage& picture);

    // Writes what is pending now, without waiting for the interval. True
    // when nothing is left within timeoutMs.
    bool flush(int timeoutMs);
    // The shortest time between two writes of a list (tests make it longer).
    void setInterval(int ms);

private:
    explicit KxRecentRecorder(QObject* parent);
    Q_DISABLE_COPY(KxRecentRecorder)

    struct State;
    const std::shared_ptr<State> d;
    std::unique_ptr<QThread> m_thread;
};
