/*
 * Carries a signal from the asynchronous handler into the event loop: handler() writes its number
 * as one byte to a socket pair, and a notifier on the other end wakes onReadable(), which emits
 * quitRequested(). The pair is file-wide state, made by the constructor and closed by the
 * destructor.
 */
#include "kxquitsignals.h"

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
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void handler(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    ssize_t r = ::write(g_fds[0], &b, 1);
    (void)r;
    errno = saved;
}
} // namespace

KxQuitSignals::KxQuitSignals(QObject* parent) : QObject(parent)
{
    // A second object finds the pair in use and stays without a notifier, so its destructor leaves
    // the first one's handlers alone.
    if (g_fds[0] >= 0)
        return;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_fds) != 0) {
        qCWarning(lcTavShell) << "cannot watch quit signals:" << std::strerror(errno);
        g_fds[0] = g_fds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(g_fds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &KxQuitSignals::onReadable);
    for (int sig : kSignals) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof(sa));
        sa.sa_handler = handler;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        sigaction(sig, &sa, nullptr);
    }
}

KxQuitSignals::~KxQuitSignals()
{
    if (!m_notifier)
        return;
    // Default actions return before the descriptors close, so no handler writes to a closed one.
    for (int sig : kSignals)
        ::signal(sig, SIG_DFL);
    delete m_notifier;
    ::close(g_fds[0]);
    ::close(g_fds[1]);
    g_fds[0] = g_fds[1] = -1;
}

bool KxQuitSignals::isValid() const
{
    return m_notifier != nullptr;
}

void KxQuitSignals::onReadable()
{
    unsigned char b = 0;
    int last = 0;
    // Drains what has piled up: SIGINT (2) then SIGTERM (15) gives one quitRequested(15).
    while (::read(g_fds[1], &b, 1) == 1)
        last = b;
    if (last)
        emit quitRequested(last);
}
