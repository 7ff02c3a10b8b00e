#pragma once

#include <QByteArray>

#include <memory>

// An MD5 of a body computed on a thread of its own while the body arrives:
// hashing half a gigabyte takes over a second, which the shell's thread
// would otherwise spend between writes. Data is queued in order, at most a
// MiB at a time (addData waits while the queue is full).
class KBackgroundHash
{
public:
    KBackgroundHash();
    ~KBackgroundHash();
    KBackgroundHash(const KBackgroundHash&) = delete;
    KBackgroundHash& operator=(const KBackgroundHash&) = delete;

    void addData(const char* data, int length);
    // Waits for what was queued; the raw digest. Once only.
    QByteArray result();

private:
    struct State;
    std::unique_ptr<State> d;
};
