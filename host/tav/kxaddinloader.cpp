#include "kxaddinloader.h"

#include "tavlog.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QSet>

#include <dlfcn.h>
#include <link.h>

namespace {
using NewBlankDocFlag = bool (*)();

int collectObject(struct dl_phdr_info* info, size_t, void* data)
{
    if (info->dlpi_name && *info->dlpi_name)
        static_cast<QSet<QByteArray>*>(data)->insert(QByteArray(info->dlpi_name));
    return 0;
}

QSet<QByteArray> loadedObjects()
{
    QSet<QByteArray> objects;
    dl_iterate_phdr(collectObject, &objects);
    return objects;
}

// Keeps the libraries that a module brought in mapped after the module goes.
// Toolkits such as the web engine leave handlers with Qt (accessibility
// factories, cached interfaces) that Qt calls when the application ends;
// unmapping them with the module crashes the process then.
void pinDependencies(const QSet<QByteArray>& before, const QString& module)
{
    const QString moduleFile = QFileInfo(module).canonicalFilePath();
    const QSet<QByteArray> added = loadedObjects() - before;
    for (const QByteArray& object : added) {
        if (QFileInfo(QFile::decodeName(object)).canonicalFilePath() == moduleFile)
            continue;
        if (void* handle = dlopen(object.constData(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
    }
}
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
            // Unresolved symbols fail the load here, not at a later call.
            lib->setLoadHints(QLibrary::ResolveAllSymbolsHint);
            const QSet<QByteArray> before = loadedObjects();
            if (!lib->load()) {
                qCWarning(lcTavShell).noquote() << "cannot load addin module:" << lib->errorString();
                continue;
            }
            pinDependencies(before, lib->fileName());
            if (auto flag = reinterpret_cast<NewBlankDocFlag>(lib->resolve("getNewBlankDocFlag"))) {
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
