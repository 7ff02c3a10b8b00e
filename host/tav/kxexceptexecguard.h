#pragma once

#include "tav/iexceptexecguard.h"

#include <QStringList>

// The process's execution guard: a stack of the labels of the guarded
// operations in progress. A fatal signal names the innermost one.
class KxExceptExecGuard : public IExceptExecGuard
{
public:
    static KxExceptExecGuard* instance();

    void enter(const QString& label1, const QString& label2) override;
    void leave() override;
    void Release() override;
    void addRef();

    QString labels() const;
    int refCount() const;
    // The innermost operations' names for a crash report, as UTF-8 of
    // *length bytes (0: none). Safe in a signal handler: it only reads.
    static const char* crashText(size_t* length);

private:
    KxExceptExecGuard() = default;
    ~KxExceptExecGuard() override = default;
    void publish();

    QStringList m_stack;
    int m_refs = 0;
};
