/*
 * Turns templates into routes on the test server and keeps a record of each. addTemplate works out
 * the addresses, has addFile publish the content and its archive as fixed replies, then has
 * addRedirect point the link at the file. addRedirectChain reuses it with an empty link and lays
 * the hops itself. The routes live in the server, the records and the chain counter here, without
 * a lock.
 */
#include "kteststore.h"

#include <zip.h>

#include <QCryptographicHash>
#include <QUrl>

namespace {

bool hasHeader(const KTestServer::Headers& headers, const QByteArray& name)
{
    for (const KTestServer::Header& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

KTestStore::KTestStore(KTestServer& server)
    : m_server(server)
{
}

KTestStore::Template KTestStore::addTemplate(const QByteArray& link, const QString& fileName,
                                             const QByteArray& content)
{
    return addTemplate(link, fileName, content, Options());
}

KTestStore::Template KTestStore::addTemplate(const QByteArray& link, const QString& fileName,
                                             const QByteArray& content, const Options& options)
{
    Template t;
    t.fileName = fileName;
    t.link = link;
    // The name "a b.odt" with the query "sig=1" gives "/files/a%20b.odt?sig=1" and the zip address
    // "/files/a%20b.odt?sig=1.zip". Targets with a query match exactly, so the two stay apart.
    t.file = options.folder + QUrl::toPercentEncoding(fileName);
    if (!options.fileQuery.isEmpty())
        t.file += '?' + options.fileQuery;
    t.zip = t.file + ".zip";
    t.content = content;
    t.md5 = QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex());

    KTestServer::Reply delivery = options.delivery;
    if (options.zipCopy) {
        t.zipped = zip(fileName, content);
        // Copied before the octet-stream default is added below; otherwise hasHeader would find
        // that type and the archive would lose application/zip.
        KTestServer::Reply zipDelivery = delivery;
        if (!hasHeader(zipDelivery.headers, "Content-Type"))
            zipDelivery.header("Content-Type", "application/zip");
        addFile(t.zip, t.zipped, zipDelivery);
    }
    if (!hasHeader(delivery.headers, "Content-Type"))
        delivery.header("Content-Type", "application/octet-stream");
    addFile(t.file, content, delivery);
    if (!link.isEmpty())
        addRedirect(link, options.redirectStatus,
                    options.location.isEmpty() ? t.file : options.location,
                    options.locationName, options.linkBody);
    m_templates.append(t);
    return t;
}

KTestStore::Template KTestStore::addRedirectChain(const QByteArray& link, int redirects,
                                                  const QString& fileName,
                                                  const QByteArray& content)
{
    return addRedirectChain(link, redirects, fileName, content, Options());
}

KTestStore::Template KTestStore::addRedirectChain(const QByteArray& link, int redirects,
                                                  const QString& fileName,
                                                  const QByteArray& content,
                                                  const Options& options)
{
    // The empty link keeps addTemplate from registering a direct redirect, so the link is filled
    // in afterwards, in the returned copy and in the stored record.
    Template t = addTemplate(QByteArray(), fileName, content, options);
    t.link = link;
    m_templates.last().link = link;
    const QByteArray hops = "/chain/" + QByteArray::number(++m_chains) + '/';
    QByteArray from = link;
    // With redirects 3 on the first chain, link leads to /chain/1/1 and that to /chain/1/2, which
    // the code after the loop sends to the file. With 1 or less the link goes straight there.
    for (int i = 1; i < redirects; ++i) {
        const QByteArray hop = hops + QByteArray::number(i);
        addRedirect(from, options.redirectStatus, hop, options.locationName);
        // At i = 1 from is still the link, which gets no ".zip" route. A hop's ".zip" address
        // leads to the next plain address.
        if (i > 1)
            addRedirect(from + ".zip", options.redirectStatus, hop, options.locationName);
        from = hop;
    }
    const QByteArray last = options.location.isEmpty() ? t.file : options.location;
    addRedirect(from, options.redirectStatus, last, options.locationName);
    if (redirects > 1)
        addRedirect(from + ".zip", options.redirectStatus, last, options.locationName);
    return t;
}

void KTestStore::addRedirect(const QByteArray& from, int status, const QByteArray& to,
                             const QByteArray& locationName, const QByteArray& body)
{
    // A local pointer lets the handler capture the server and copies of the arguments instead of
    // this, so it can outlive the store.
    KTestServer* server = &m_server;
    m_server.setHandler(from, [=](const KTestServer::Request&) {
        // The port is known only once the server runs.
        KTestServer::Reply r = KTestServer::Reply::redirect(
            status, to.startsWith('/') ? server->base() + to : to, locationName);
        r.body = body;
        return r;
    });
}

void KTestStore::addFile(const QByteArray& target, const QByteArray& body,
                         const KTestServer::Reply& delivery)
{
    KTestServer::Reply r = delivery;
    r.status = 200;
    r.body = body;
    // Drops a generated body set in the delivery, which would be sent in place of body.
    r.size = -1;
    r.fill = nullptr;
    m_server.setReply(target, r);
}

QByteArray KTestStore::zip(const QString& entryName, const QByteArray& content)
{
    return zip(QList<QPair<QString, QByteArray>> {{entryName, content}});
}

QByteArray KTestStore::zip(const QList<QPair<QString, QByteArray>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_error_fini(&error);
    if (!out)
        return QByteArray();
    zip_error_init(&error);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    zip_error_fini(&error);
    if (!archive) {
        zip_source_free(out);
        return QByteArray();
    }
    // The archive frees its source when it closes; the bytes are read after.
    zip_source_keep(out);
    bool ok = true;
    for (const auto& entry : entries) {
        // The final 0 leaves the bytes with the caller. libzip reads them in zip_close, so entries
        // must stay unchanged until then.
        zip_source_t* in = zip_source_buffer(archive, entry.second.constData(),
                                             zip_uint64_t(entry.second.size()), 0);
        if (!in || zip_file_add(archive, entry.first.toUtf8().constData(), in,
                                ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE) < 0) {
            // zip_file_add takes over the source only on success; freeing null does nothing.
            zip_source_free(in);
            ok = false;
            break;
        }
    }
    if (!ok) {
        zip_discard(archive);
        zip_source_free(out);
        return QByteArray();
    }
    // The entries are compressed and written here. A failed close leaves the archive open, hence
    // the discard; the kept reference to out is released separately.
    if (zip_close(archive) < 0) {
        zip_discard(archive);
        zip_source_free(out);
        return QByteArray();
    }

    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(out, &st) == 0 && (st.valid & ZIP_STAT_SIZE) && zip_source_open(out) == 0) {
        bytes.resize(int(st.size));
        const zip_int64_t n = zip_source_read(out, bytes.data(), st.size);
        // A short read gives an empty result, not a truncated archive.
        if (n != zip_int64_t(st.size))
            bytes.clear();
        zip_source_close(out);
    }
    zip_source_free(out);
    return bytes;
}
