// Started by the files tests from a folder of their choosing: writes the
// folder it finds itself in, percent-encoded, into "module-directory.txt" in
// that folder.
#include "corvid/Files.h"
#include "corvid/String.h"

#include <string>

int main()
{
    const std::wstring folder = corvid::GetModuleDirectory();
    const std::string encoded = corvid::String(folder).ToEncoded();
    return corvid::WriteBinaryFile(corvid::PathCombine(folder, L"module-directory.txt"),
                                   encoded.data(), encoded.size())
               ? 0
               : 1;
}
