#pragma once

// A local HTTP server for tests, benchmarks and the demo.
//
// Listens on 127.0.0.1 in a thread of its own. The test registers what each
// address answers, starts the server, and reads back the requests it saw.
// Everything here may be called from any thread; handlers run on the
// server's threads and must not touch QObjects.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>

#include <functional>
#include <memory>

class KTestServer
{
public:
    using Header = QPair<QByteArray, QByteArray>;
    using Headers = QList<Header>;

    // One request as the server received it.
    struct Request
    {
        QByteArray method;
        QByteArray target; // path and query as sent, percent-encoding kept
        QByteArray path;   // the target up to "?"
        QByteArray query;  // the target after "?"
        Headers headers;   // names as sent
        QByteArray body;

        bool isValid() const { return !method.isEmpty(); }
        // First value of the header; the name is compared case-insensitively.
        QByteArray header(const QByteArray& name) const;
        bool hasHeader(const QByteArray& name) const;
    };

    // How the body travels.
    enum class Framing {
        Length,    // with Content-Length
        Chunked,   // Transfer-Encoding: chunked, no length; a text type is
                   // compressed when the client accepts it
        UntilClose // no length and no chunking: the end is the connection's close
    };

    // What an address answers.
    struct Reply
    {
        int status = 200;
        // Sent as given, the names keeping their spelling; the server adds
        // Content-Length or Transfer-Encoding itself, and "Content-Type:
        // text/plain" to a non-empty body that names no type.
        Headers headers;
        QByteArray body;
        // A generated body of `size` bytes in place of `body`: fill(offset,
        // dst, n) writes bytes offset..offset+n-1 into dst. Nothing of that
        // size is ever held in memory.
        qint64 size = -1;
        std::function<void(qint64 offset, char* dst, qint64 n)> fill;

        Framing framing = Framing::Length;
        int chunkBytes = 64 * 1024; // bytes per write
        int delayMs = 0;            // pause before every write but the first
        // After this many body bytes the server neither sends more nor ends
        // the body; after stallMs, or when the server stops, it resets the
        // connection.
        qint64 stallAfter = -1;
        int stallMs = 30000;
        // After this many body bytes (the headers announcing the whole body)
        // the server resets the connection.
        qint64 resetAfter = -1;
        // The answer waits this long before its headers go out (the server's
        // stop ends the wait).
        int headersDelayMs = 0;
        // The body goes out gzip-compressed with "Content-Encoding: gzip",
        // whatever the request accepts, as a store that ignores
        // Accept-Encoding would send it. Lengths, stalls and resets count
        // the compressed bytes.
        bool gzip = false;

        Reply& header(const QByteArray& name, const QByteArray& value);
        qint64 bodySize() const;

        static Reply content(const QByteArray& body, const QByteArray& contentType,
                             int status = 200);
        // An empty 404.
        static Reply notFound();
        // A redirect whose target is sent in the header `name` (none when empty).
        static Reply redirect(int status, const QByteArray& location,
                              const QByteArray& name = QByteArrayLiteral("Location"));
    };

    // Runs on a server thread for every request of its address, possibly on
    // several at once.
    using Handler = std::function<Reply(const Request&)>;

    KTestServer();
    // Stops the server.
    ~KTestServer();
    KTestServer(const KTestServer&) = delete;
    KTestServer& operator=(const KTestServer&) = delete;

    // Starts listening. Port 0 means the port of the previous run, or on the
    // first run one the system chooses. False when the port cannot be bound.
    bool start(quint16 port = 0);
    // Serves on a socket already bound to 127.0.0.1 and listening, as a
    // service manager passes one, and takes it over: stop() closes it. False,
    // closing nothing, when fd is no such socket.
    bool startOnSocket(int fd);
    // Closes the listening socket and every open connection, ends stalled
    // and slow bodies, and waits for the server's threads. Routes and
    // records stay; start() serves them again on the same port.
    void stop();
    bool isRunning() const;
    quint16 port() const;

    // "http://127.0.0.1:<port>"
    QByteArray base() const;
    // The address of target ("/a/b?c=d") on this server.
    QUrl url(const QByteArray& target) const;

    // Routes. A target with a query matches only requests with exactly that
    // target; a target without one matches its path with any query, after
    // the exact matches. Methods are not told apart. Unmatched requests go
    // to the default handler, which answers an empty 404 unless replaced.
    void setReply(const QByteArray& target, const Reply& reply);
    void setHandler(const QByteArray& target, const Handler& handler);
    void setDefaultHandler(const Handler& handler);
    void removeRoute(const QByteArray& target);
    void clearRoutes();

    // Records, in the order received. A target selects requests by the same
    // rule as routes: with a query exactly, without one by path. An empty
    // target selects all.
    QList<Request> requests(const QByteArray& target = QByteArray()) const;
    int requestCount(const QByteArray& target = QByteArray()) const;
    // The latest selected request; invalid when there is none.
    Request lastRequest(const QByteArray& target = QByteArray()) const;
    void clearRequests();

    // data in the gzip format.
    static QByteArray gzip(const QByteArray& data);

    // A port on 127.0.0.1 where nothing listens (bound, then released): a
    // connection there is refused. 0 when no port could be bound.
    static quint16 closedPort();

private:
    class Private;
    std::unique_ptr<Private> d;
};
