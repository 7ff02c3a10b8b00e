#pragma once

#include "tav/tavglobal.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <vector>

class QLibrary;

// Loads the shell's plugin modules, addins/<name>/lib*.so, and unloads them
// in reverse order. Loading runs a module's static initialisers, which
// register its command factory items. Commands made from a module's items
// must be gone before it is unloaded. The libraries a module brings in stay
// loaded until the process ends.
class TAV_EXPORT KxAddinLoader
{
public:
    KxAddinLoader();
    // Unloads what is still loaded.
    ~KxAddinLoader();

    // Loads every module one folder below addinsFolder, in name order. A
    // module that fails to load is reported (with the loader's reason) and skipped.
    void loadAll(const QString& addinsFolder);
    void unloadAll();
    QStringList loadedFiles() const;

    // Whether to start with a new blank document: true when a module's
    // getNewBlankDocFlag() says so, or when no module exports one.
    bool wantsNewBlankDocument() const;

private:
    Q_DISABLE_COPY(KxAddinLoader)
    // The system's part: the libraries loaded now, keeping those a module
    // brought in mapped after it goes, and a symbol the module needs that
    // nothing loaded defines.
    static QSet<QByteArray> loadedObjects();
    static void pinDependencies(const QList<QByteArray>& added, const QString& module);
    static QByteArray missingSymbol(const QString& path);

    std::vector<std::unique_ptr<QLibrary>> m_modules;
    // For each module, the libraries its load brought in; they are kept
    // mapped when it unloads.
    std::vector<QList<QByteArray>> m_brought;
    int m_answers = 0;
    bool m_anyWantsBlank = false;
};
