/*
 * Puts scripted replies on top of httplib. Each request lands in serve(), which records it, picks
 * a handler by target and turns the handler's Reply into an httplib response; a body then leaves
 * in steps through sendStep(), where delays, stalls and resets take effect. start() and
 * startOnSocket() both end in run(), which starts the listening thread, and stop() takes it down
 * again. The stopping flag links the two sides: stop() sets it, and waiting or sending threads see
 * it and give up.
 */
#include "ktestserver.h"

#include <httplib.h>

#include <QHash>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

const char* const kHost = "127.0.0.1";
// Stalled and slow bodies each hold a thread; keep-alive connections too.
const size_t kThreads = 32;

QByteArray fromStd(const std::string& s)
{
    return QByteArray(s.data(), int(s.size()));
}

std::string toStd(const QByteArray& b)
{
    return std::string(b.constData(), size_t(b.size()));
}

bool sameName(const QByteArray& a, const QByteArray& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Whether fd is a TCP socket of 127.0.0.1:localPort connected to peerPort
// (any peer when peerPort is 0).
bool isConnection(int fd, int localPort, int peerPort)
{
    sockaddr_in local {};
    socklen_t len = sizeof(local);
    // Files and pipes fail this call, so the caller need not sort out the sockets first.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || len != sizeof(local)
        || local.sin_family != AF_INET || ntohs(local.sin_port) != localPort
        || local.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return false;
    sockaddr_in peer {};
    len = sizeof(peer);
    // A listening socket has no peer and fails here, though its local address is the same as that
    // of the connections it accepted.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0 || len != sizeof(peer)
        || peer.sin_family != AF_INET)
        return false;
    return peerPort == 0 || ntohs(peer.sin_port) == peerPort;
}

// httplib keeps connection sockets to itself; find them among our descriptors.
std::vector<int> connectionSockets(int localPort, int peerPort)
{
    // A client in the same process is not picked up, since its ports are the other way round: with
    // the server on 8080 and a client on 50000, the server's end has local port 8080, the client's
    // end 50000.
    std::vector<int> found;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return found;
    const int own = dirfd(dir);
    while (dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end || fd == own)
            continue;
        if (isConnection(int(fd), localPort, peerPort))
            found.push_back(int(fd));
    }
    closedir(dir);
    return found;
}

// Disconnecting a TCP socket sends a reset; the descriptor stays valid, so
// httplib's own close later is harmless.
void resetSocket(int fd)
{
    // Linger on with zero seconds: unsent data is dropped when the connection ends, not delivered
    // first.
    linger lin {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &lin, sizeof(lin));
    // An address of family AF_UNSPEC asks connect() to dissolve the connection instead of making
    // one.
    sockaddr unspec {};
    unspec.sa_family = AF_UNSPEC;
    ::connect(fd, &unspec, sizeof(unspec));
}

// httplib binds its own socket; a passed one goes where that would be.
class KSocketServer : public httplib::Server
{
public:
    void adopt(int fd) { svr_sock_ = fd; }
};

// The port of a listening TCP socket of 127.0.0.1; 0 for any other.
quint16 listeningLoopbackPort(int fd)
{
    int listening = 0;
    socklen_t optlen = sizeof(listening);
    int type = 0;
    socklen_t typelen = sizeof(type);
    sockaddr_in local {};
    socklen_t len = sizeof(local);
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &optlen) != 0 || !listening
        || getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typelen) != 0 || type != SOCK_STREAM
        || getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0 || len != sizeof(local)
        || local.sin_family != AF_INET || local.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return 0;
    return ntohs(local.sin_port);
}

} // namespace

QByteArray KTestServer::Request::header(const QByteArray& name) const
{
    for (const Header& h : headers)
        if (sameName(h.first, name))
            return h.second;
    return QByteArray();
}

bool KTestServer::Request::hasHeader(const QByteArray& name) const
{
    return std::any_of(headers.cbegin(), headers.cend(),
                       [&](const Header& h) { return sameName(h.first, name); });
}

KTestServer::Reply& KTestServer::Reply::header(const QByteArray& name, const QByteArray& value)
{
    headers.append({name, value});
    return *this;
}

qint64 KTestServer::Reply::bodySize() const
{
    // sendStep() chooses its source by the same test, so the size and the bytes agree. A fill
    // without a size is ignored in favour of body.
    return fill && size >= 0 ? size : body.size();
}

KTestServer::Reply KTestServer::Reply::content(const QByteArray& body,
                                               const QByteArray& contentType, int status)
{
    Reply r;
    r.status = status;
    r.body = body;
    if (!contentType.isEmpty())
        r.header("Content-Type", contentType);
    return r;
}

KTestServer::Reply KTestServer::Reply::notFound()
{
    Reply r;
    r.status = 404;
    return r;
}

KTestServer::Reply KTestServer::Reply::redirect(int status, const QByteArray& location,
                                                const QByteArray& name)
{
    Reply r;
    r.status = status;
    if (!name.isEmpty())
        r.header(name, location);
    return r;
}

class KTestServer::Private
{
public:
    // The state of one body on its way out; shared by the provider's copies.
    struct Outgoing
    {
        Reply reply;
        qint64 total = 0;
        qint64 sent = 0;
        int peerPort = 0;
        std::vector<char> buffer;
    };

    void serve(const httplib::Request& in, httplib::Response& out);
    bool sendStep(Outgoing& o, httplib::DataSink& sink, bool chunked);
    // Sleeps up to ms; false when the server stops meanwhile.
    bool pause(int ms) const;
    bool matches(const Request& r, const QByteArray& target) const;
    std::unique_ptr<KSocketServer> makeServer();
    // Serves on the server's bound socket in a thread; false when it ends at once.
    bool run(std::unique_ptr<KSocketServer> s, int boundPort);

    mutable std::mutex mutex; // routes, default handler, records
    QHash<QByteArray, Handler> routes;
    Handler defaultHandler;
    QList<Request> records;

    // Held while stop() waits for the server's threads; serve() and sendStep() themselves
    // therefore take only mutex or read the atomics.
    std::mutex control; // start and stop
    std::unique_ptr<KSocketServer> server;
    std::thread thread;
    std::atomic<bool> running {false};
    std::atomic<bool> stopping {false};
    // Stays set after stop(), which is how start(0) finds the port again.
    std::atomic<int> port {0};
};

bool KTestServer::Private::pause(int ms) const
{
    // Sleeps in slices of at most 10 ms, so that stop() is noticed soon: pause(25) sleeps about
    // 10, 10 and 5 ms.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(10)));
    }
    return false;
}

bool KTestServer::Private::matches(const Request& r, const QByteArray& target) const
{
    if (target.isEmpty())
        return true;
    return target.contains('?') ? r.target == target : r.path == target;
}

void KTestServer::Private::serve(const httplib::Request& in, httplib::Response& out)
{
    Request req;
    req.method = fromStd(in.method);
    req.target = fromStd(in.target);
    const int q = req.target.indexOf('?');
    req.path = q < 0 ? req.target : req.target.left(q);
    req.query = q < 0 ? QByteArray() : req.target.mid(q + 1);
    for (const auto& h : in.headers) {
        // httplib adds the connection's addresses as headers of its own.
        if (h.first == "REMOTE_ADDR" || h.first == "REMOTE_PORT" || h.first == "LOCAL_ADDR"
            || h.first == "LOCAL_PORT")
            continue;
        req.headers.append({fromStd(h.first), fromStd(h.second)});
    }
    req.body = fromStd(in.body);

    Handler handler;
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Recorded before the handler runs, so a client that has its answer can count on finding
        // the request in the records.
        records.append(req);
        // The whole target goes first: with routes "/a?b=1" and "/a", a request for "/a?b=2" falls
        // through to "/a".
        auto it = routes.constFind(req.target);
        if (it == routes.constEnd())
            it = routes.constFind(req.path);
        // Copied out so that the handler runs without the mutex. It may then change routes or read
        // records, which would otherwise lock the mutex a second time, and a slow handler doesn't
        // hold up other requests.
        handler = it != routes.constEnd() ? it.value() : defaultHandler;
    }
    // The provider runs after serve() has returned, so its state lives in a shared_ptr that the
    // lambdas keep.
    auto o = std::make_shared<Outgoing>();
    o->reply = handler ? handler(req) : Reply::notFound();
    if (o->reply.headersDelayMs > 0)
        pause(o->reply.headersDelayMs);
    if (o->reply.gzip) {
        Reply& r = o->reply;
        QByteArray plain = r.body;
        if (r.fill && r.size >= 0) {
            plain.resize(int(r.size));
            r.fill(0, plain.data(), r.size);
        }
        // From here the reply is an ordinary fixed body: with fill and size cleared, bodySize()
        // and sendStep() see the compressed bytes.
        r.body = KTestServer::gzip(plain);
        r.fill = nullptr;
        r.size = -1;
        r.header("Content-Encoding", "gzip");
    }
    o->total = std::max<qint64>(0, o->reply.bodySize());
    o->peerPort = in.remote_port;
    const Reply& reply = o->reply;

    out.status = reply.status;
    const bool withProvider = reply.framing != Framing::Length || o->total > 0;
    if (withProvider) {
        if (reply.framing == Framing::Length)
            out.set_content_provider(size_t(o->total), std::string(),
                                     [this, o](size_t, size_t, httplib::DataSink& sink) {
                                         return sendStep(*o, sink, false);
                                     });
        else if (reply.framing == Framing::Chunked)
            out.set_chunked_content_provider(std::string(), [this, o](size_t, httplib::DataSink& sink) {
                return sendStep(*o, sink, true);
            });
        else
            out.set_content_provider(std::string(), [this, o](size_t, httplib::DataSink& sink) {
                return sendStep(*o, sink, false);
            });
        // The providers name a content type of their own; ours come below.
        out.headers.erase("Content-Type");
    }
    for (const Header& h : reply.headers) {
        // httplib writes these two itself, from the kind of provider; a second copy could
        // contradict the body.
        if (sameName(h.first, "Content-Length") || sameName(h.first, "Transfer-Encoding"))
            continue;
        out.headers.emplace(toStd(h.first), toStd(h.second));
    }
}

bool KTestServer::Private::sendStep(Outgoing& o, httplib::DataSink& sink, bool chunked)
{
    const Reply& r = o.reply;
    // False from a provider makes httplib give up the response and close the connection.
    if (stopping)
        return false;
    // Tested before the normal end, so a chunked or close-ended body with resetAfter equal to its
    // size is reset, not finished.
    if (r.resetAfter >= 0 && o.sent >= r.resetAfter) {
        for (int fd : connectionSockets(port, o.peerPort))
            resetSocket(fd);
        return false;
    }
    if (r.stallAfter >= 0 && o.sent >= r.stallAfter) {
        // Keeps a server thread busy for stallMs. stop() cuts the wait short; the reset follows
        // either way.
        pause(r.stallMs);
        for (int fd : connectionSockets(port, o.peerPort))
            resetSocket(fd);
        return false;
    }
    if (o.sent >= o.total) {
        if (chunked) {
            sink.done();
            return true;
        }
        // Without length or chunks the close ends the body.
        return false;
    }
    if (r.delayMs > 0 && o.sent > 0 && !pause(r.delayMs))
        return false;

    // No step crosses a limit, so the counts are exact to the byte. With 100000 bytes, chunkBytes
    // 65536 and resetAfter 70000, the steps send 65536 and then 4464 bytes, and the third call
    // resets. The limits checked above still lie beyond sent, so n is at least 1.
    qint64 n = std::min<qint64>(std::max(1, r.chunkBytes), o.total - o.sent);
    if (r.resetAfter >= 0)
        n = std::min(n, r.resetAfter - o.sent);
    if (r.stallAfter >= 0)
        n = std::min(n, r.stallAfter - o.sent);
    const char* data = nullptr;
    if (r.fill && r.size >= 0) {
        o.buffer.resize(size_t(n));
        r.fill(o.sent, o.buffer.data(), n);
        data = o.buffer.data();
    } else {
        data = r.body.constData() + o.sent;
    }
    if (!sink.write(data, size_t(n)))
        return false;
    o.sent += n;
    return true;
}

KTestServer::KTestServer()
    : d(new Private)
{
}

KTestServer::~KTestServer()
{
    stop();
}

bool KTestServer::start(quint16 port)
{
    std::lock_guard<std::mutex> lock(d->control);
    if (d->running)
        return port == 0 || port == d->port;

    std::unique_ptr<KSocketServer> server = d->makeServer();
    const int wanted = port ? port : d->port.load();
    int bound = -1;
    // A wanted port that is taken is a failure, not a reason to choose another: addresses given
    // out earlier by url() would point to the wrong port.
    if (wanted)
        bound = server->bind_to_port(kHost, wanted) ? wanted : -1;
    else
        bound = server->bind_to_any_port(kHost);
    if (bound <= 0)
        return false;
    return d->run(std::move(server), bound);
}

bool KTestServer::startOnSocket(int fd)
{
    std::lock_guard<std::mutex> lock(d->control);
    // Checked before anything is taken over, so a refused fd stays open and with the caller.
    const quint16 port = listeningLoopbackPort(fd);
    if (d->running || port == 0)
        return false;
    std::unique_ptr<KSocketServer> server = d->makeServer();
    server->adopt(fd);
    return d->run(std::move(server), port);
}

std::unique_ptr<KSocketServer> KTestServer::Private::makeServer()
{
    auto server = std::make_unique<KSocketServer>();
    server->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
    // Without SO_REUSEPORT: a restart must get the same port, and nobody else.
    server->set_socket_options([](socket_t sock) {
        // Lets the port be bound again while old connections are still in TIME_WAIT.
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    // Without this, Nagle's algorithm could hold back small writes and blur the timing of
    // chunkBytes and delayMs.
    server->set_tcp_nodelay(true);
    auto handler = [this](const httplib::Request& in, httplib::Response& out) { serve(in, out); };
    server->Get(".*", handler);
    server->Post(".*", handler);
    server->Put(".*", handler);
    server->Delete(".*", handler);
    server->Options(".*", handler);
    server->Patch(".*", handler);
    return server;
}

bool KTestServer::Private::run(std::unique_ptr<KSocketServer> s, int boundPort)
{
    // Port and stopping are set before the thread exists, because its requests may read them at
    // once.
    port = boundPort;
    stopping = false;

    // Shared, as the thread writes it long after run() has returned.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    httplib::Server* raw = s.get();
    thread = std::thread([raw, finished] {
        raw->listen_after_bind();
        *finished = true;
    });
    // stop() is a no-op until the loop runs, so wait for it.
    while (!raw->is_running() && !*finished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The join is needed before s is destroyed and before thread can be assigned again: replacing
    // a joinable std::thread terminates the program.
    if (*finished) {
        thread.join();
        return false;
    }
    server = std::move(s);
    running = true;
    return true;
}

void KTestServer::stop()
{
    std::lock_guard<std::mutex> lock(d->control);
    // Makes a second call do nothing, such as the destructor's after an explicit stop().
    if (!d->running)
        return;
    // Set first, so that pauses and bodies in progress end by themselves; otherwise the join below
    // would wait out a stall of up to stallMs.
    d->stopping = true;
    d->server->stop();
    // Idle keep-alive connections would otherwise hold the server's threads,
    // and could still be served, until they time out.
    for (int fd : connectionSockets(d->port, 0))
        ::shutdown(fd, SHUT_RDWR);
    // The thread still uses the server object, so it must end before the reset.
    d->thread.join();
    d->server.reset();
    d->running = false;
    d->stopping = false;
}

bool KTestServer::isRunning() const
{
    return d->running;
}

quint16 KTestServer::port() const
{
    return quint16(d->port.load());
}

QByteArray KTestServer::base() const
{
    return QByteArrayLiteral("http://127.0.0.1:") + QByteArray::number(d->port.load());
}

QUrl KTestServer::url(const QByteArray& target) const
{
    return QUrl::fromEncoded(base() + (target.startsWith('/') ? target : '/' + target),
                             QUrl::TolerantMode);
}

void KTestServer::setReply(const QByteArray& target, const Reply& reply)
{
    // Each request gets a fresh copy of the reply, so the header that serve() adds for gzip does
    // not pile up.
    setHandler(target, [reply](const Request&) { return reply; });
}

void KTestServer::setHandler(const QByteArray& target, const Handler& handler)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    // Replaces an earlier handler of the same target; a request already past its lookup keeps its
    // own copy of the old one.
    d->routes.insert(target, handler);
}

void KTestServer::setDefaultHandler(const Handler& handler)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->defaultHandler = handler;
}

void KTestServer::removeRoute(const QByteArray& target)
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->routes.remove(target);
}

void KTestServer::clearRoutes()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->routes.clear();
}

QList<KTestServer::Request> KTestServer::requests(const QByteArray& target) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    QList<Request> result;
    for (const Request& r : d->records)
        if (d->matches(r, target))
            result.append(r);
    return result;
}

int KTestServer::requestCount(const QByteArray& target) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return int(std::count_if(d->records.cbegin(), d->records.cend(),
                             [&](const Request& r) { return d->matches(r, target); }));
}

KTestServer::Request KTestServer::lastRequest(const QByteArray& target) const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    for (auto it = d->records.crbegin(); it != d->records.crend(); ++it)
        if (d->matches(*it, target))
            return *it;
    return Request();
}

void KTestServer::clearRequests()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    d->records.clear();
}

QByteArray KTestServer::gzip(const QByteArray& data)
{
    // qCompress gives a 4-byte length, then a zlib stream: a 2-byte header,
    // the deflate data and a 4-byte Adler-32. gzip wraps the same deflate
    // data in a header of its own and a CRC-32 with the length.
    const QByteArray z = qCompress(data, 9);
    if (z.size() < 10)
        return QByteArray();
    // Drops 4 + 2 bytes in front and 4 behind: of a 30-byte z, the 20 bytes from offset 6 remain.
    const QByteArray deflate = z.mid(6, z.size() - 10);
    quint32 crc = 0xffffffffu;
    for (const char c : data) {
        // Through quint8, because a negative char would be sign-extended and spoil the upper bits.
        crc ^= quint8(c);
        // Eight shifts per byte, low bit first. 0 - (crc & 1) is all ones when the bit shifted out
        // is 1 and zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    auto le32 = [](quint32 v) {
        QByteArray b(4, Qt::Uninitialized);
        for (int i = 0; i < 4; ++i)
            b[i] = char((v >> (8 * i)) & 0xff);
        return b;
    };
    // The length is given because the literal contains zero bytes; measured as a C string it would
    // end after three.
    const QByteArray header("\x1f\x8b\x08\x00\x00\x00\x00\x00\x02\xff", 10);
    return header + deflate + le32(crc) + le32(quint32(data.size()));
}

quint16 KTestServer::closedPort()
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof(addr);
    quint16 port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0
        && getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}
