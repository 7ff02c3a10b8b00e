/*
 * Finds modules one folder down, loads them, and keeps two parallel stacks, the modules and the
 * libraries that came with them. loadAll pushes to both for a module that stays, and unloadAll
 * pops both from the back, so the two must change together.
 */
#include "kxaddinloader.h"

#include "tavlog.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSet>

namespace {
using NewBlankDocFlag = bool (*)();
} // namespace

KxAddinLoader::KxAddinLoader() = default;

KxAddinLoader::~KxAddinLoader()
{
    unloadAll();
}

void KxAddinLoader::loadAll(const QString& addinsFolder)
{
    const QDir root(addinsFolder);
    const QStringList folders = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& folder : folders) {
        const QDir dir(root.filePath(folder));
        const QStringList files = dir.entryList({QStringLiteral("lib*.so")}, QDir::Files, QDir::Name);
        for (const QString& file : files) {
            auto lib = std::make_unique<QLibrary>(dir.filePath(file));
            // Taken before the load, so that the difference afterwards is what this load mapped. A
            // library shared with an earlier module is already in it and stays recorded with that
            // one.
            const QSet<QByteArray> before = loadedObjects();
            if (!lib->load()) {
                qCWarning(lcTavShell).noquote() << "cannot load addin module:" << lib->errorString();
                continue;
            }
            // Unresolved symbols fail the load here, not at a later call.
            const QByteArray missing = missingSymbol(lib->fileName());
            if (!missing.isEmpty()) {
                qCWarning(lcTavShell).noquote() << "cannot load addin module:" << lib->fileName()
                                                << "needs an undefined symbol:" << QString::fromLatin1(missing);
                lib->unload();
                continue;
            }
            const QSet<QByteArray> added = loadedObjects() - before;
            m_brought.push_back(added.values());
            if (auto flag = reinterpret_cast<NewBlankDocFlag>(lib->resolve("getNewBlankDocFlag"))) {
                // Counting the answers tells "no module was asked" from "no module wants one": no
                // answers give true, two answers of false give false.
                ++m_answers;
                if (flag())
                    m_anyWantsBlank = true;
            }
            m_modules.push_back(std::move(lib));
        }
    }
}

void KxAddinLoader::unloadAll()
{
    while (!m_modules.empty()) {
        std::unique_ptr<QLibrary> lib = std::move(m_modules.back());
        m_modules.pop_back();
        // Must come before the unload: pinning looks libraries up with RTLD_NOLOAD, which finds
        // them only while they are still mapped.
        pinDependencies(m_brought.back(), lib->fileName());
        m_brought.pop_back();
        if (!lib->unload())
            qCWarning(lcTavShell).noquote() << "cannot unload addin module:" << lib->errorString();
    }
}

QStringList KxAddinLoader::loadedFiles() const
{
    QStringList files;
    for (const auto& lib : m_modules)
        files << lib->fileName();
    return files;
}

bool KxAddinLoader::wantsNewBlankDocument() const
{
    return m_answers == 0 || m_anyWantsBlank;
}
