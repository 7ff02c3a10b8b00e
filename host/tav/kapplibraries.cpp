/*
 * Keeps QLibrary objects by name and owns them: replacing, unregistering or destroying the
 * registry deletes them.
 */
#include "tav/kapplibraries.h"

#include <QLibrary>

KAppLibraries::KAppLibraries() = default;

KAppLibraries::~KAppLibraries()
{
    qDeleteAll(m_items);
}

QLibrary* KAppLibraries::item(const QString& name) const
{
    return m_items.value(name, nullptr);
}

void KAppLibraries::registerLibrary(const QString& name, const QString& path)
{
    delete m_items.take(name);
    // Only names the file; constructing a QLibrary loads nothing.
    m_items.insert(name, new QLibrary(path));
}

void KAppLibraries::unregisterLibrary(const QString& name)
{
    delete m_items.take(name);
}

QStringList KAppLibraries::names() const
{
    return m_items.keys();
}
