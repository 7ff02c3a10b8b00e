// The download benchmark's template store, in a process of its own, so that
// serving costs the measured process nothing; both sides fetch from it.
//   bench_store_server
// Prints "@template NAME LINK FILE MD5" for each template, then
// "@ready PORT", and serves on 127.0.0.1 until its standard input closes.
//   warm    4 MiB, plain (302, 404 for ".zip", the file)
//   plain   512 MiB, plain; bytes that do not compress, made as they are sent
//   zipped  64 MiB of template-like text with a zipped copy (302, ".zip")

#include "ktestserver.h"
#include "kteststore.h"

#include <QCryptographicHash>

#include <cstdio>

namespace {

constexpr qint64 WarmSize = qint64(4) << 20;
constexpr qint64 PlainSize = qint64(512) << 20;
constexpr qint64 ZippedSize = qint64(64) << 20;

// Bytes that do not compress, like the packed documents templates are.
void fillNoise(qint64 offset, char* dst, qint64 n)
{
    for (qint64 i = 0; i < n; ++i) {
        quint32 x = quint32(offset + i) * 2654435761u;
        x ^= x >> 15;
        dst[i] = char(x * 2246822519u >> 24);
    }
}

QByteArray noiseMd5(qint64 size)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray chunk(1 << 20, '\0');
    for (qint64 at = 0; at < size; at += chunk.size()) {
        const qint64 n = qMin<qint64>(chunk.size(), size - at);
        fillNoise(at, chunk.data(), n);
        hash.addData(chunk.constData(), int(n));
    }
    return hash.result().toHex();
}

// Text of the kind plain document templates hold: markup and words that
// repeat, with some variation.
QByteArray templateText(qint64 size)
{
    static const char* const words[] = {"<p class=\"body\">", "</p>\n", "Dear ", "customer, ", "the report ",
                                        "of the quarter ", "shows ", "<b>", "</b>", "{name} ", "{date} ",
                                        "table ", "<td>", "</td>", "total ", "0123456789 "};
    QByteArray text;
    text.reserve(int(size) + 32);
    quint32 state = 12345;
    while (text.size() < size) {
        state = state * 1664525u + 1013904223u;
        text += words[(state >> 24) % 16];
        if ((state >> 8) % 11 == 0)
            text += QByteArray::number(state % 1000);
    }
    text.truncate(int(size));
    return text;
}

void addNoise(KTestServer& server, KTestStore& store, const char* name, qint64 size)
{
    const QByteArray link = QByteArray("/t/") + name;
    const QByteArray file = QByteArray("/files/") + name + ".docx";
    KTestServer::Reply reply;
    reply.header("Content-Type", "application/octet-stream");
    reply.size = size;
    reply.fill = fillNoise;
    server.setReply(file, reply);
    store.addRedirect(link, 302, file);
    std::printf("@template %s %s %s %s\n", name, link.constData(), file.constData(), noiseMd5(size).constData());
}

} // namespace

int main()
{
    KTestServer server;
    KTestStore store(server);
    addNoise(server, store, "warm", WarmSize);
    addNoise(server, store, "plain", PlainSize);
    const KTestStore::Template zipped = store.addTemplate("/t/zipped", QStringLiteral("zipped.docx"),
                                                          templateText(ZippedSize));
    if (zipped.zipped.isEmpty() || !server.start()) {
        std::fprintf(stderr, "bench_store_server: cannot make the store\n");
        return 1;
    }
    std::printf("@template zipped %s %s %s\n", zipped.link.constData(), zipped.zip.constData(),
                qPrintable(zipped.md5));
    std::printf("@ready %u\n", unsigned(server.port()));
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    server.stop();
    return 0;
}
