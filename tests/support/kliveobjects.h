#pragma once

class QObject;

// Keeps the set of live QObjects through Qt's object hooks. At the end of
// the process, after the static objects have gone, an object of a class of
// ours (a name beginning with K) that is still there was never destroyed:
// the process then fails, naming it. The leak checker cannot see such an
// object when only the web engine's heap, whose own leaks it is told to
// pass over, still points at it.
class KLiveObjects
{
public:
    // Once, before any object of ours exists (HP_TEST_MAIN does it).
    static void watch();

private:
    static void added(QObject* object);
    static void removed(QObject* object);
    static void check();
};
