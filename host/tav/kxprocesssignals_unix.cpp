/*
 * Carries quit signals into the event loop and reports fatal ones on the spot. quitHandler()
 * writes the signal number as a byte to a process-wide socket pair; the notifier on its other end
 * runs onReadable(), which emits quitRequested(). fatalHandler() bypasses the loop and writes
 * straight to stderr.
 */
#include "kxprocesssignals.h"

#include "kxexceptexecguard.h"
#include "tavlog.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_fds[2] = {-1, -1};
const int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void quitHandler(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    // The socket is non-blocking: when it is full the byte is dropped rather than the interrupted
    // thread held, and the unread bytes still wake the loop.
    ssize_t r = ::write(g_fds[0], &b, 1);
    (void)r;
    errno = saved;
}

// Names the innermost guarded operations on stderr, when there are any.
void writeCrashReport()
{
    static const char prefix[] = "tav: fatal signal during: ";
    size_t length = 0;
    const char* text = KxExceptExecGuard::crashText(&length);
    if (length == 0)
        return;
    ssize_t r = ::write(STDERR_FILENO, prefix, sizeof(prefix) - 1);
    r = ::write(STDERR_FILENO, text, length);
    r = ::write(STDERR_FILENO, "\n", 1);
    (void)r;
}

// The signal is blocked while its handler runs, so the raised one is delivered on return, with the
// default action.
void fatalHandler(int sig)
{
    writeCrashReport();
    ::signal(sig, SIG_DFL);
    ::raise(sig);
}

template <size_t N>
void setHandler(const int (&numbers)[N], void (*handler)(int), int flags)
{
    for (int sig : numbers) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof(sa));
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = flags;
        sigaction(sig, &sa, nullptr);
    }
}
} // namespace

KxProcessSignals::KxProcessSignals(QObject* parent) : QObject(parent)
{
    if (g_fds[0] >= 0)
        return;
    setHandler(kFatalSignals, fatalHandler, SA_RESETHAND);
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        qCWarning(lcTavShell) << "cannot watch quit signals:" << std::strerror(errno);
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KxProcessSignals::onReadable);
    // Installed last, because quitHandler() needs the socket pair.
    setHandler(kQuitSignals, quitHandler, SA_RESTART);
}

KxProcessSignals::~KxProcessSignals()
{
    if (!m_notifier)
        return;
    // The handlers go first; a signal arriving after the close would write to a descriptor that is
    // closed or reused.
    setHandler(kQuitSignals, SIG_DFL, 0);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

bool KxProcessSignals::isValid() const
{
    return m_notifier != nullptr;
}

void KxProcessSignals::onReadable()
{
    unsigned char b = 0;
    int last = 0;
    // Reads until the socket is empty, so signals 2 and then 15 waiting together give one
    // quitRequested(15).
    while (::read(g_fds[1], &b, 1) == 1)
        last = b;
    if (last)
        emit quitRequested(last);
}
