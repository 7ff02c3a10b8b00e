#pragma once

#include <QObject>

class QSocketNotifier;

// The process's signal handlers; one object per process. SIGTERM, SIGINT and
// SIGHUP become quitRequested() on the GUI thread while the object lives (the
// handler only writes a byte to a socket pair). SIGSEGV, SIGBUS, SIGFPE, SIGILL
// and SIGABRT name the guarded operation in progress on stderr, then do their
// default; that stays for the rest of the process, static destruction included.
class KxProcessSignals : public QObject
{
    Q_OBJECT
public:
    explicit KxProcessSignals(QObject* parent = nullptr);
    ~KxProcessSignals() override;

    bool isValid() const;

signals:
    void quitRequested(int signalNumber);

private:
    void onReadable();
    QSocketNotifier* m_notifier = nullptr;
};
