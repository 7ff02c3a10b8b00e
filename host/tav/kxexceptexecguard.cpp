/*
 * Keeps the labels of the running operations on a stack and, at each enter and leave, copies them
 * joined into a fixed buffer, so that a signal handler needs neither Qt nor the heap to read them.
 * Calls to enter() and leave() must be paired, since leave() removes whatever label is last.
 */
#include "kxexceptexecguard.h"

#include <QByteArray>

#include <cstring>

namespace {
// Written outside the signal handler only; the handler only reads it.
char g_crashText[512];
size_t g_crashTextLength = 0;
} // namespace

KxExceptExecGuard* KxExceptExecGuard::instance()
{
    static KxExceptExecGuard guard;
    return &guard;
}

void KxExceptExecGuard::enter(const QString& label1, const QString& label2)
{
    m_stack.append(label1 + QLatin1Char(':') + label2);
    publish();
}

void KxExceptExecGuard::leave()
{
    if (!m_stack.isEmpty())
        m_stack.removeLast();
    publish();
}

void KxExceptExecGuard::Release()
{
    if (m_refs > 0)
        --m_refs;
}

void KxExceptExecGuard::addRef()
{
    ++m_refs;
}

// Outermost first: enter("a", "b") and then enter("c", "d") give "a:b > c:d".
QString KxExceptExecGuard::labels() const
{
    return m_stack.join(QLatin1String(" > "));
}

int KxExceptExecGuard::refCount() const
{
    return m_refs;
}

void KxExceptExecGuard::publish()
{
    const QByteArray text = labels().toUtf8();
    const size_t n = qMin(size_t(text.size()), sizeof(g_crashText));
    g_crashTextLength = 0;
    std::memcpy(g_crashText, text.constData(), n);
    g_crashTextLength = n;
}

// The text has no terminating zero; use only *length bytes.
const char* KxExceptExecGuard::crashText(size_t* length)
{
    *length = g_crashTextLength;
    return g_crashText;
}
