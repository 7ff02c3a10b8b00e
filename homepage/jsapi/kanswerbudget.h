#pragma once

#include <QJsonObject>
#include <QList>
#include <QStringList>
#include <QtGlobal>

class QVariant;

// The bounds of a page answer that lists the user's files: at most
// MaxEntries entries, whatever count the page asks for, and at most
// MaxBytes of JSON text (UTF-8) in all.
class KAnswerBudget
{
public:
    static constexpr int MaxEntries = 100;
    static constexpr qint64 MaxBytes = 8 * 1024 * 1024;

    // The page's count as a number of entries, 0 to MaxEntries; 0 for a
    // value that is no positive number.
    static int entries(const QVariant& count);

    // The entries as a JSON array text within the bounds. Each entry comes
    // first without its picture ("thumbnailData", and "thumbnail" when
    // withAddress, set empty); those that do not fit are left out from the
    // first that does not on. Then pictured[i]'s thumbnail (KxThumbnail:
    // header-checked, of the desktop's kind) goes into entry i while the
    // answer stays within MaxBytes; an empty path has none. what names the
    // list in the log.
    static QString withThumbnails(QList<QJsonObject> entries, const QStringList& pictured, bool withAddress,
                                  const char* what);

    // Takes bytes more from what is left; false, taking nothing, when they do not fit.
    bool take(qint64 bytes);
    qint64 left() const { return m_left; }

private:
    qint64 m_left = MaxBytes;
};
