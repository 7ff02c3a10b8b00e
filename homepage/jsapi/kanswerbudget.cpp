#include "jsapi/kanswerbudget.h"

#include <QVariant>

int KAnswerBudget::entries(const QVariant& count)
{
    // toInt() wraps a huge number round; a count that large asks for all.
    bool isNumber = false;
    const double asked = count.toDouble(&isNumber);
    if (isNumber && asked >= MaxEntries)
        return MaxEntries;
    const int n = count.toInt();
    return n > 0 ? qMin(n, MaxEntries) : 0;
}

bool KAnswerBudget::take(qint64 bytes)
{
    if (bytes > m_left)
        return false;
    m_left -= bytes;
    return true;
}
