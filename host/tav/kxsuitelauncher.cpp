/*
 * Hands files to another program of the suite: to its running instance if one answers, otherwise
 * by starting it with the files as arguments. Between the start and the moment the new process
 * serves, an entry in pendingStarts collects further files, and a timer runs poll to deliver them
 * or give up. start creates entry and timer, finish removes both. Delivery can hold the calling
 * thread for up to its timeout.
 */
#include "tav/kxsuitelauncher.h"

#include "kxinstancechannel.h"
#include "kxinstancerequest.h"
#include "tav/kxsuiteapplications.h"
#include "tavlog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace {
const int kPollMs = 100;
// An application that runs answers at once; this bounds a busy one, which
// holds the window's thread meanwhile.
const int kDeliveryTimeoutMs = 2000;

// A process we started that does not serve yet, and the files that wait for it.
struct Pending
{
    qint64 pid = 0;
    QElapsedTimer since;
    QStringList waiting;
    bool restarted = false;
    QPointer<QTimer> timer;
};

QHash<QString, Pending>& pendingStarts()
{
    static QHash<QString, Pending> pending;
    return pending;
}

// The process still runs (a zombie has ended).
bool isAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The line reads like 1234 (name) S 1; the name may itself hold brackets or spaces, so the
    // state is taken two places after the last closing bracket. Text that does not fit counts as
    // ended.
    const QByteArray text = stat.read(512);
    const int end = text.lastIndexOf(')');
    const char state = end >= 0 && end + 2 < text.size() ? text.at(end + 2) : 'X';
    return state != 'Z' && state != 'X';
}

void poll(const KxSuiteApplication& app);

bool start(const KxSuiteApplication& app, const QStringList& files, bool restarted, QString* error)
{
    qint64 pid = 0;
    // Each path is one argument: spaces and quotes reach the program intact.
    if (!QProcess::startDetached(app.executable(), files, QString(), &pid)) {
        if (error)
            *error = QCoreApplication::translate("KxSuiteLauncher", "%1 cannot be started.").arg(app.executable());
        return false;
    }
    Pending& p = pendingStarts()[app.name];
    p.pid = pid;
    p.since.start();
    // The files went along as arguments; left here they would be opened twice.
    p.waiting.clear();
    p.restarted = restarted;
    if (!p.timer) {
        p.timer = new QTimer(QCoreApplication::instance());
        p.timer->setInterval(kPollMs);
        const QString name = app.name;
        QObject::connect(p.timer, &QTimer::timeout, [name] {
            if (const KxSuiteApplication* a = KxSuiteApplications::byName(name))
                poll(*a);
        });
    }
    p.timer->start();
    return true;
}

// poll calls this from the timer's own signal, so the timer may only be deleted later. A tick that
// still comes finds no entry and returns.
void finish(const KxSuiteApplication& app)
{
    Pending p = pendingStarts().take(app.name);
    if (p.timer)
        p.timer->deleteLater();
}

void poll(const KxSuiteApplication& app)
{
    auto it = pendingStarts().find(app.name);
    if (it == pendingStarts().end())
        return;
    Pending& p = *it;
    // With nothing waiting, the entry is needed only until the process serves, ends or runs out of
    // time.
    if (p.waiting.isEmpty()) {
        if (!isAlive(p.pid) || KxInstanceChannel::isServed(app) || p.since.hasExpired(KxSuiteLauncher::StartTimeoutMs))
            finish(app);
        return;
    }
    QString error;
    const KxInstanceChannel::Delivery delivery =
        KxInstanceChannel::deliver(app, KxInstanceRequest::open(p.waiting), kDeliveryTimeoutMs, &error);
    if (delivery == KxInstanceChannel::Delivery::Delivered) {
        finish(app);
        return;
    }
    // NotRunning from a live process within its time just means not yet; the next tick tries
    // again.
    const bool lost = delivery == KxInstanceChannel::Delivery::Failed || !isAlive(p.pid)
                      || p.since.hasExpired(KxSuiteLauncher::StartTimeoutMs);
    if (!lost)
        return;
    // A copy, because start clears the list in this same entry.
    const QStringList waiting = p.waiting;
    // The process we started ended without serving: once more, with what waited for it.
    if (delivery == KxInstanceChannel::Delivery::NotRunning && !p.restarted && start(app, waiting, true, &error))
        return;
    qCWarning(lcTavShell).noquote() << app.name << "did not take" << waiting.join(QLatin1String(", ")) << ":"
                                    << (error.isEmpty() ? QStringLiteral("it did not start") : error);
    finish(app);
}
} // namespace

const KxSuiteApplication* KxSuiteLauncher::otherApplicationFor(const QString& path)
{
    const KxSuiteApplication* own = KxSuiteApplications::current();
    const KxSuiteApplication* target = KxSuiteApplications::forFile(path);
    // Comparing pointers works because both come from the same table. A program whose executable
    // is absent is not offered.
    if (!own || !target || target == own || !QFileInfo(target->executable()).isFile())
        return nullptr;
    return target;
}

bool KxSuiteLauncher::open(const KxSuiteApplication& app, const QStringList& files, QString* error)
{
    QStringList asked = files;
    auto it = pendingStarts().find(app.name);
    if (it != pendingStarts().end()) {
        if (isAlive(it->pid) && !it->since.hasExpired(StartTimeoutMs)) {
            // True here means queued: a later failure to deliver is only logged, not reported to
            // the caller.
            it->waiting << files;
            return true;
        }
        // What waited for a start that has ended goes with this request.
        asked = it->waiting + files;
        finish(app);
    }
    QString why;
    switch (KxInstanceChannel::deliver(app, KxInstanceRequest::open(asked), kDeliveryTimeoutMs, &why)) {
    case KxInstanceChannel::Delivery::Delivered:
        return true;
    // Not the end: the files get one more chance in a newly started process.
    case KxInstanceChannel::Delivery::Failed:
        qCWarning(lcTavShell).noquote() << "the running" << app.name << "did not take the files:" << why;
        break;
    case KxInstanceChannel::Delivery::NotRunning:
        break;
    }
    return start(app, asked, false, error);
}
