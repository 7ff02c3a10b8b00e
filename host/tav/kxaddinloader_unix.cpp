#include "kxaddinloader.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cstring>

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace {
int collectObject(struct dl_phdr_info* info, size_t, void* data)
{
    if (info->dlpi_name && *info->dlpi_name)
        static_cast<QSet<QByteArray>*>(data)->insert(QByteArray(info->dlpi_name));
    return 0;
}
} // namespace

QSet<QByteArray> KxAddinLoader::loadedObjects()
{
    QSet<QByteArray> objects;
    dl_iterate_phdr(collectObject, &objects);
    return objects;
}

// Keeps the libraries that a module brought in mapped after the module goes.
// Toolkits such as the web engine leave handlers with Qt (accessibility
// factories, cached interfaces) that Qt calls when the application ends;
// unmapping them with the module crashes the process then.
void KxAddinLoader::pinDependencies(const QList<QByteArray>& added, const QString& module)
{
    const QString moduleFile = QFileInfo(module).canonicalFilePath();
    for (const QByteArray& object : added) {
        if (QFileInfo(QFile::decodeName(object)).canonicalFilePath() == moduleFile)
            continue;
        if (void* handle = dlopen(object.constData(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE))
            dlclose(handle);
    }
}

// A symbol that the loaded module takes from other libraries (an undefined,
// not weak, dynamic symbol of its file) and that no loaded library defines,
// or an empty array. Modules are bound lazily: binding every function of the
// libraries a module brings in (the web engine's) costs the start far more
// than this look-up of the module's own.
QByteArray KxAddinLoader::missingSymbol(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const quint64 size = quint64(file.size());
    const uchar* base = file.map(0, file.size());
    if (!base || size < sizeof(Elf64_Ehdr))
        return QByteArray();
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(base);
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64
        || header->e_shentsize != sizeof(Elf64_Shdr) || header->e_shoff > size
        || quint64(header->e_shnum) * sizeof(Elf64_Shdr) > size - header->e_shoff)
        return QByteArray();
    void* module = dlopen(QFile::encodeName(path).constData(), RTLD_LAZY | RTLD_NOLOAD);
    if (!module)
        return QByteArray();
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(base + header->e_shoff);
    const auto inFile = [size](const Elf64_Shdr& s) { return s.sh_offset <= size && s.sh_size <= size - s.sh_offset; };
    QByteArray missing;
    for (int i = 0; i < header->e_shnum && missing.isEmpty(); ++i) {
        const Elf64_Shdr& symtab = sections[i];
        if (symtab.sh_type != SHT_DYNSYM || symtab.sh_link >= header->e_shnum || !inFile(symtab))
            continue;
        const Elf64_Shdr& strtab = sections[symtab.sh_link];
        if (!inFile(strtab) || strtab.sh_size == 0 || base[strtab.sh_offset + strtab.sh_size - 1] != 0)
            continue;
        const char* strings = reinterpret_cast<const char*>(base + strtab.sh_offset);
        const auto* symbols = reinterpret_cast<const Elf64_Sym*>(base + symtab.sh_offset);
        const quint64 count = symtab.sh_size / sizeof(Elf64_Sym);
        for (quint64 n = 1; n < count; ++n) {
            const Elf64_Sym& sym = symbols[n];
            if (sym.st_shndx != SHN_UNDEF || ELF64_ST_BIND(sym.st_info) != STB_GLOBAL || sym.st_name == 0
                || sym.st_name >= strtab.sh_size)
                continue;
            const char* name = strings + sym.st_name;
            if (!dlsym(RTLD_DEFAULT, name) && !dlsym(module, name)) {
                missing = QByteArray(strings + sym.st_name);
                break;
            }
        }
    }
    dlclose(module);
    return missing;
}
