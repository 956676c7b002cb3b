#include "control/JobField.h"
#include "FakePrinterLibrary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using printer_test::Bytes;
using printer_test::JobField;

TEST(JobFieldNamesDocument, StartOfTheNameOrTheWholeNameWithItsEnd)
{
    const struct {
        std::string fieldName;
        std::string document;
        bool match;
    } cases[] = {
        {"Chart", "Chart 1", true},
        {"Chart 1", "Chart 1", true},
        {std::string("Chart 1\0", 8), "Chart 1", true},
        {std::string("Chart 1\0x", 9), "Chart 1", false},
        {"Chart 12", "Chart 1", false},
        {"Chbrt", "Chart 1", false},
        {"", "Chart 1", true},
        {"", "", true},
    };
    for (const auto& c : cases) {
        const Bytes field = JobField(c.fieldName);
        const Sotal::StatusFieldData data{field.data() + 2, field.size() - 2};
        EXPECT_EQ(Sotal::JobFieldNamesDocument(data, c.document), c.match) << c.fieldName;
    }
    const Bytes shortField{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(Sotal::JobFieldNamesDocument({shortField.data(), shortField.size()}, "Chart 1"));
}

} // namespace
