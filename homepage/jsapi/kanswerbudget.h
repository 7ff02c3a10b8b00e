#pragma once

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

    // Takes bytes more from what is left; false, taking nothing, when they do not fit.
    bool take(qint64 bytes);
    qint64 left() const { return m_left; }

private:
    qint64 m_left = MaxBytes;
};
