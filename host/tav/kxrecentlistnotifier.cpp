/*
 * Holds the process's single notifier, made at the first call.
 */
#include "kxrecentlistnotifier.h"

KxRecentListNotifier* KxRecentListNotifier::instance()
{
    static KxRecentListNotifier notifier;
    return &notifier;
}
