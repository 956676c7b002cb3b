// The function symbols of a PE image's COFF symbol table, which mingw-built
// programs and libraries keep. Windows' symbol engine needs PDB files, and
// Wine's reads the DWARF of such images but faults on very long C++ names;
// the COFF table names every function of our own modules without either.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class CoffSymbolTable {
public:
    struct Hit {
        std::string name;         // undecorated and demangled where possible
        std::uint32_t offset = 0; // from the symbol's start
    };

    // Parses a whole PE file. An image without a symbol table, or bytes that
    // are not a PE image, give an empty table; nothing is read past the end.
    static CoffSymbolTable FromImage(const std::vector<unsigned char>& image);

    bool empty() const { return functions_.empty(); }
    // The function containing a relative virtual address; nullopt when it
    // lies before the first function or outside the function's section.
    std::optional<Hit> Lookup(std::uint32_t rva) const;

private:
    struct Function {
        std::uint32_t rva;
        std::uint32_t sectionEnd;
        std::string name;
    };
    std::vector<Function> functions_;
};

} // namespace platform
