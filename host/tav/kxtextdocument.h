#pragma once

#include "tav/tavglobal.h"

#include <QString>
#include <QTextDocument>

#include <memory>

class QSizeF;

// A document that shows only itself. Its pictures (and style sheets) come
// from data: addresses and from regular files below the document's own
// folder once links are resolved, never from /proc or /sys, a device, a pipe
// or the network; each at most MaxResourceBytes, all of them together at
// most MaxDocumentBytes read and MaxDocumentBytes decoded. A picture refused
// or damaged shows as missing. Copies for drawing share what was loaded.
class TAV_EXPORT KxTextDocument : public QTextDocument
{
    Q_OBJECT
public:
    static constexpr qint64 MaxResourceBytes = qint64(16) << 20;
    static constexpr qint64 MaxDocumentBytes = qint64(64) << 20;

    // folder: where the document's file lies; empty for a document without
    // one, which may show data: pictures only.
    explicit KxTextDocument(const QString& folder, QObject* parent = nullptr);
    ~KxTextDocument() override;

    // A document of the same folder, sharing what this one loaded, with what
    // of html fits on the first page of pageSize (and a little more): the
    // rest of a long document is neither parsed nor laid out.
    std::unique_ptr<KxTextDocument> firstPage(const QString& html, const QSizeF& pageSize, qreal margin);

    // The file a resource name leads to when the document may read it: below
    // folder after links are resolved, outside /proc and /sys; empty otherwise.
    static QString permittedFile(const QString& folder, const QUrl& name);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    struct Resources;
    KxTextDocument(std::shared_ptr<Resources> resources, QObject* parent);

    std::shared_ptr<Resources> m_resources;
};
