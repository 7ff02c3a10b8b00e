#pragma once

#include "tav/kxrecentdocuments.h"

#include <QString>
#include <QVariant>

#include <optional>

// The page's calls on the desktop's recent documents of the suite: the list
// with pins and thumbnails, and opening, removing and pinning one of them.
// A page names a document by the path the list gave it; a path that is not
// in the list is refused, so that a page cannot reach other files this way.
class KRecentDocumentOps
{
public:
    // A JSON array of at most count documents (and never more than
    // KAnswerBudget allows), pinned ones first, each part newest first:
    // {"name","path","app","modified","exists","pinned","thumbnail",
    // "thumbnailData"}; the thumbnails that do not fit the answer's bound are
    // left out, from the first that does not on. "[]" for a count that is
    // not a positive number, and when the list cannot be read. A large list
    // that changed is read in the background: the answer is then the list as
    // last read.
    QString documentsJson(const QVariant& count) const;
    // Opens the document in the suite application for its type. False for a
    // path not in the list and for a document whose file is gone.
    bool open(const QVariant& path) const;
    // Takes the document off the list (and unpins it); the file stays. The
    // answer comes at once: the list is written in the background, and a
    // list the user made read-only is refused.
    bool remove(const QVariant& path) const;
    // pinned must be a boolean or a number; anything else is refused.
    bool pin(const QVariant& path, const QVariant& pinned) const;

    // The suite application that opens files of path's type: "vrd", "sq",
    // "prz"; empty for another type.
    static QString applicationFor(const QString& path);

private:
    // The listed document that the page's value names.
    std::optional<KxRecentDocument> listed(const QVariant& path) const;

    // The desktop's list.
    KxRecentDocuments m_list;
};
