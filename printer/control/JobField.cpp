#include "control/JobField.h"

#include <cstring>

namespace Sotal {
namespace {

// The name bytes of a current-job field: 5 bytes before, 4 after.
constexpr std::size_t kJobFieldFrame = 9;
constexpr std::size_t kJobNameOffset = 5;

} // namespace

bool JobFieldNamesDocument(const StatusFieldData& field, const std::string& documentName)
{
    if (field.size < kJobFieldFrame) {
        return false;
    }
    const std::size_t nameSize = field.size - kJobFieldFrame;
    // The document name with its terminating 0: a field name may end there.
    const std::size_t documentSize = documentName.size() + 1;
    return documentSize >= nameSize &&
           std::memcmp(documentName.c_str(), field.data + kJobNameOffset, nameSize) == 0;
}

} // namespace Sotal
