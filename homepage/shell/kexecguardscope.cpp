/*
 * Enters the shell's guard on construction; on destruction leaves it before giving up the
 * reference. Without a guard both do nothing.
 */
#include "shell/kexecguardscope.h"

#include "tav/iexceptexecguard.h"
#include "tav/tav.h"

KExecGuardScope::KExecGuardScope(const QString& label1, const QString& label2)
    : m_guard(tav::GetExceptExecGuard())
{
    if (m_guard)
        m_guard->enter(label1, label2);
}

KExecGuardScope::~KExecGuardScope()
{
    if (m_guard) {
        m_guard->leave();
        m_guard->Release();
    }
}
