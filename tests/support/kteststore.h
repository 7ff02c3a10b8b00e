#pragma once

// A template store on a KTestServer.
//
// A template's link address answers a redirect to its file address; the
// file address serves the template, and the file address with ".zip"
// appended (after the query, when there is one) serves a zip archive whose
// one entry is the template, or a 404 when the template has no zipped copy.
// Archives are made in memory when a template is added.

#include "ktestserver.h"

#include <QList>
#include <QPair>
#include <QString>

class KTestStore
{
public:
    struct Options
    {
        // Status of the link's answer (301, 302, 303, 307, ...).
        int redirectStatus = 302;
        // Header that carries the target ("location" for the lower-case
        // spelling); none when empty.
        QByteArray locationName = QByteArrayLiteral("Location");
        // Redirect target in place of the file's address: a path on this
        // server ("/x.ZIP") or an absolute address ("file:///etc/passwd").
        QByteArray location;
        QByteArray linkBody;
        // The folder of the file address, and its query ("sig=1").
        QByteArray folder = QByteArrayLiteral("/files/");
        QByteArray fileQuery;
        bool zipCopy = true;
        // Headers, framing, pauses, stalls and resets of both file answers;
        // the store sets status and body.
        KTestServer::Reply delivery;
    };

    struct Template
    {
        QString fileName;
        QByteArray link; // target of the link address
        QByteArray file; // target of the file address
        QByteArray zip;  // file + ".zip"
        QByteArray content;
        QByteArray zipped; // empty without a zipped copy
        QString md5;       // lower-case hexadecimal MD5 of content
    };

    // Does not take ownership of the server; routes are added to it.
    explicit KTestStore(KTestServer& server);

    KTestServer& server() const { return m_server; }

    Template addTemplate(const QByteArray& link, const QString& fileName,
                         const QByteArray& content);
    Template addTemplate(const QByteArray& link, const QString& fileName,
                         const QByteArray& content, const Options& options);
    // A link followed by `redirects` redirects in all before the file: the
    // link and redirects-1 hops, each hop answering at its plain and ".zip"
    // addresses alike.
    Template addRedirectChain(const QByteArray& link, int redirects, const QString& fileName,
                              const QByteArray& content);
    Template addRedirectChain(const QByteArray& link, int redirects, const QString& fileName,
                              const QByteArray& content, const Options& options);
    // A redirect answer at from. A target starting with "/" is sent as an
    // absolute address on this server, anything else as given.
    void addRedirect(const QByteArray& from, int status, const QByteArray& to,
                     const QByteArray& locationName = QByteArrayLiteral("Location"),
                     const QByteArray& body = QByteArray());
    // Serves body at target with the delivery's headers and framing.
    void addFile(const QByteArray& target, const QByteArray& body,
                 const KTestServer::Reply& delivery = KTestServer::Reply());

    QList<Template> templates() const { return m_templates; }

    // Zip archives in memory; empty on failure.
    static QByteArray zip(const QString& entryName, const QByteArray& content);
    static QByteArray zip(const QList<QPair<QString, QByteArray>>& entries);

private:
    KTestServer& m_server;
    QList<Template> m_templates;
    int m_chains = 0;
};
