#pragma once

class QString;

// Keeps the labels of the operation in progress so that a crash report can
// name it. Reference counted: every GetExceptExecGuard() is matched by Release().
class IExceptExecGuard
{
public:
    virtual void enter(const QString& label1, const QString& label2) = 0;
    virtual void leave() = 0;
    virtual void Release() = 0;

protected:
    virtual ~IExceptExecGuard() = default;
};
