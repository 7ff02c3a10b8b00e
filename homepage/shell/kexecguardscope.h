#pragma once

#include <QString>

class IExceptExecGuard;

// Holds the shell's execution guard for the lifetime of a scope, so that a
// crash inside names the operation.
class KExecGuardScope
{
public:
    KExecGuardScope(const QString& label1, const QString& label2);
    ~KExecGuardScope();

private:
    Q_DISABLE_COPY(KExecGuardScope)
    IExceptExecGuard* m_guard;
};
