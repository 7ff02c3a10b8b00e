/*
 * Answers the homepage switch for application indexes 0 to 2, all alike, and lets callers delete
 * the heap-allocated object through Release().
 */
#include "kxuserinformation.h"

#include "tav/kxcommonsettings.h"

bool KxUserInformation::homepageState(int applicationIndex, quint16* answer)
{
    if (!answer || applicationIndex < 0 || applicationIndex > 2)
        return false;
    const QString off = KxCommonSettings().value(QStringLiteral("UserInfo/HomepageOff")).toString();
    *answer = off == QLatin1String("1") ? 1 : 0;
    return true;
}

void KxUserInformation::Release()
{
    delete this;
}
