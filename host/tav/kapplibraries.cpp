/*
 * Holds one owned QLibrary per name and lends out plain pointers, which become invalid once their
 * name is registered again or unregistered.
 */
#include "tav/kapplibraries.h"

#include <QLibrary>

KAppLibraries::KAppLibraries() = default;

KAppLibraries::~KAppLibraries() = default;

QLibrary* KAppLibraries::item(const QString& name) const
{
    const auto it = m_items.find(name);
    return it == m_items.end() ? nullptr : it->second.get();
}

void KAppLibraries::registerLibrary(const QString& name, const QString& path)
{
    // Constructing a QLibrary loads nothing, and destroying a replaced one does not unload it.
    m_items[name] = std::make_unique<QLibrary>(path);
}

void KAppLibraries::unregisterLibrary(const QString& name)
{
    m_items.erase(name);
}

QStringList KAppLibraries::names() const
{
    QStringList names;
    for (const auto& item : m_items)
        names << item.first;
    return names;
}
