#include "host/HostFixture.h"

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace tessaline
{
namespace
{

/** The parts of a 64-bit little-endian ELF shared object that say what it offers a process:
    the names of its sections and of the symbols its dynamic symbol table defines. */
class ElfImage
{
public:
    explicit ElfImage (const juce::File& file)
    {
        juce::MemoryBlock data;
        if (! file.loadFileAsData (data))
        {
            problem = "cannot read " + file.getFullPathName().toStdString();
            return;
        }
        bytes.assign (static_cast<const char*> (data.getData()), static_cast<const char*> (data.getData()) + data.getSize());

        Elf64_Ehdr header {};
        if (! read (0, header) || std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0
            || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB
            || header.e_shentsize != sizeof (Elf64_Shdr))
        {
            problem = "not a 64-bit little-endian ELF file";
            return;
        }

        for (Elf64_Half i = 0; i < header.e_shnum; ++i)
        {
            Elf64_Shdr section {};
            if (! read (header.e_shoff + i * sizeof (Elf64_Shdr), section))
            {
                problem = "section table out of the file";
                return;
            }
            sections.push_back (section);
        }
        if (header.e_shstrndx >= sections.size())
        {
            problem = "no section name table";
            return;
        }

        for (const auto& section : sections)
            sectionNames.insert (stringAt (sections[header.e_shstrndx], section.sh_name));

        for (const auto& section : sections)
            if (section.sh_type == SHT_DYNSYM && section.sh_link < sections.size())
                readDefinedSymbols (section, sections[section.sh_link]);
    }

    /** Empty when the file could be read as a whole. */
    std::string problem;
    std::set<std::string> sectionNames;
    /** What `nm -D --defined-only` lists: every symbol of the dynamic symbol table that the
        file itself defines, other than section and file symbols. */
    std::set<std::string> definedDynamicSymbols;

private:
    template <typename Record>
    bool read (Elf64_Off offset, Record& record) const
    {
        if (offset > bytes.size() || bytes.size() - offset < sizeof (Record))
            return false;
        std::memcpy (&record, bytes.data() + offset, sizeof (Record));
        return true;
    }

    std::string stringAt (const Elf64_Shdr& table, Elf64_Word index) const
    {
        if (table.sh_offset > bytes.size() || index >= std::min<Elf64_Xword> (table.sh_size, bytes.size() - table.sh_offset))
            return {};
        const char* start = bytes.data() + table.sh_offset + index;
        return std::string (start, ::strnlen (start, table.sh_size - index));
    }

    void readDefinedSymbols (const Elf64_Shdr& symbols, const Elf64_Shdr& names)
    {
        for (Elf64_Xword i = 1; i < symbols.sh_size / sizeof (Elf64_Sym); ++i)
        {
            Elf64_Sym symbol {};
            if (! read (symbols.sh_offset + i * sizeof (Elf64_Sym), symbol))
            {
                problem = "dynamic symbol table out of the file";
                return;
            }
            const auto type = ELF64_ST_TYPE (symbol.st_info);
            if (symbol.st_shndx != SHN_UNDEF && type != STT_SECTION && type != STT_FILE)
                definedDynamicSymbols.insert (stringAt (names, symbol.st_name));
        }
    }

    std::string bytes;
    std::vector<Elf64_Shdr> sections;
};

/** A host process loads many plug-ins side by side: whatever one of them exports beyond its
    entry points (template code of the standard library, type information, our resources) can
    bind to another module's symbol of the same name. Sanitizer builds included, the runtime
    lives in the host executable and the bundle defines nothing for it. */
TEST (BundleBinary, ExportsOnlyTheThreeVst3EntryPoints)
{
    const ElfImage image { juce::File (TESSALINE_VST3_BINARY) };
    ASSERT_EQ (image.problem, "");

    const std::set<std::string> entryPoints { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    EXPECT_EQ (image.definedDynamicSymbols, entryPoints);
}

/** A Release bundle goes out without a symbol table or debug information unless the build was
    asked to keep them; a sanitizer build keeps its line tables, which its reports read. */
TEST (BundleBinary, CarriesSymbolsOnlyWhenTheBuildKeepsThem)
{
    const ElfImage image { juce::File (TESSALINE_VST3_BINARY) };
    ASSERT_EQ (image.problem, "");

    const bool hasSymbolTable = image.sectionNames.count (".symtab") != 0;
    const auto debugSections = std::count_if (image.sectionNames.begin(), image.sectionNames.end(),
                                              [] (const std::string& name) { return name.rfind (".debug", 0) == 0; });
    if (TESSALINE_BUNDLE_STRIPPED)
    {
        EXPECT_FALSE (hasSymbolTable);
        EXPECT_EQ (debugSections, 0);
    }
    else
    {
        EXPECT_TRUE (hasSymbolTable);
    }
    if (TESSALINE_BUNDLE_LINE_TABLES)
        EXPECT_EQ (image.sectionNames.count (".debug_line"), 1u);
}

} // namespace
} // namespace tessaline
