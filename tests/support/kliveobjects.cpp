#include "kliveobjects.h"

#include <QMetaObject>
#include <QMutex>
#include <QObject>
#include <QSet>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

// Qt's hooks for tools that follow objects (QtCore's qhooks_p.h): a version
// word, the size of the table, then the callbacks.
extern quintptr Q_CORE_EXPORT qtHookData[];

namespace {
enum HookIndex { HookDataSize = 1, AddQObject = 3, RemoveQObject = 4 };
using ObjectCallback = void (*)(QObject*);

struct Watch
{
    QMutex mutex;
    QSet<QObject*> live;
    ObjectCallback previousAdd = nullptr;
    ObjectCallback previousRemove = nullptr;
};

Watch& watch()
{
    // Never destroyed: objects go on being removed until the very end.
    static Watch* w = new Watch;
    return *w;
}
} // namespace

void KLiveObjects::watch()
{
    static bool installed = false;
    if (installed || qtHookData[HookDataSize] <= RemoveQObject)
        return;
    installed = true;
    Watch& w = ::watch();
    w.previousAdd = reinterpret_cast<ObjectCallback>(qtHookData[AddQObject]);
    w.previousRemove = reinterpret_cast<ObjectCallback>(qtHookData[RemoveQObject]);
    qtHookData[AddQObject] = reinterpret_cast<quintptr>(&KLiveObjects::added);
    qtHookData[RemoveQObject] = reinterpret_cast<quintptr>(&KLiveObjects::removed);
    std::atexit(&KLiveObjects::check);
}

void KLiveObjects::added(QObject* object)
{
    Watch& w = ::watch();
    {
        QMutexLocker lock(&w.mutex);
        w.live.insert(object);
    }
    if (w.previousAdd)
        w.previousAdd(object);
}

void KLiveObjects::removed(QObject* object)
{
    Watch& w = ::watch();
    {
        QMutexLocker lock(&w.mutex);
        w.live.remove(object);
    }
    if (w.previousRemove)
        w.previousRemove(object);
}

// Objects of the engine's own classes, whose type information the engine
// does not publish, fail the sanitizer's check of the virtual call.
__attribute__((no_sanitize("vptr"))) void KLiveObjects::check()
{
    Watch& w = ::watch();
    QMutexLocker lock(&w.mutex);
    int ours = 0;
    for (QObject* object : qAsConst(w.live)) {
        const char* name = object->metaObject()->className();
        if (name[0] != 'K')
            continue;
        std::fprintf(stderr, "FAIL: an object of class %s (%p) was never destroyed\n", name,
                     static_cast<void*>(object));
        ++ours;
    }
    if (ours > 0) {
        std::fflush(stderr);
        ::_exit(EXIT_FAILURE);
    }
}
