#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the GUI thread (the
// handler only writes a byte to a socket pair). One per process.
class KxQuitSignals : public QObject
{
    Q_OBJECT
public:
    explicit KxQuitSignals(QObject* parent = nullptr);
    ~KxQuitSignals() override;

    bool isValid() const;

signals:
    void quitRequested(int signalNumber);

private:
    void onReadable();
    QSocketNotifier* m_notifier = nullptr;
};
