#pragma once

#include "tav/tavglobal.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class QLibrary;

// The shell's library registry: optional libraries known by name, not loaded
// until somebody asks the QLibrary to resolve a symbol.
class TAV_EXPORT KAppLibraries
{
public:
    KAppLibraries();
    ~KAppLibraries();

    // The library registered under name, or null. The registry owns it.
    QLibrary* item(const QString& name) const;
    // Registers (or replaces) name with the library file at path; does not load it.
    void registerLibrary(const QString& name, const QString& path);
    void unregisterLibrary(const QString& name);
    QStringList names() const;

private:
    Q_DISABLE_COPY(KAppLibraries)
    std::map<QString, std::unique_ptr<QLibrary>> m_items;
};
