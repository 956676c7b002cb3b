#include "program/InitLine.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(InitLine, FieldsAreDecodedAndChecked)
{
    const auto params = ParseInitLine("Init,8,9,3,2,5,124,7,-8,C%3a%5cwork%20dir");
    ASSERT_TRUE(params);
    EXPECT_EQ(params->instrumentType, 8);
    EXPECT_EQ(params->chartNumber, 9);
    EXPECT_EQ(params->chartParam3, 3);
    EXPECT_EQ(params->dataSetNumber, 2);
    EXPECT_EQ(params->chartParam5, 5);
    EXPECT_EQ(params->modelCode, 142);
    EXPECT_EQ(params->chartParam7, 7);
    EXPECT_EQ(params->chartParam8, -8);
    EXPECT_EQ(params->workFolder, L"C:\\work dir");
    EXPECT_TRUE(params->cidFilePath.empty());

    const auto withCid = ParseInitLine("Init,8,1,0,2,0,101,0,0,w,%c3%a9.cid");
    ASSERT_TRUE(withCid);
    EXPECT_EQ(withCid->cidFilePath, L"\u00e9.cid");
    EXPECT_EQ(withCid->modelCode, 101);

    for (const char* refused :
         {"Init,8,1,0,2,0,142,0,0", "Init,8,1,0,2,0,142,0,0,w,c,x", "init,8,1,0,2,0,142,0,0,w",
          "Init,8,1,0,3,0,142,0,0,w", "Init ,8,1,0,2,0,142,0,0,w", ""})
        EXPECT_FALSE(ParseInitLine(refused)) << refused;
    EXPECT_FALSE(ParseInitLine(std::string("Init\0x,8,1,0,2,0,142,0,0,w", 26)));
}

TEST(InitLine, PathFieldsWithANulOrAnEmptyWorkFolderAreRefused)
{
    // "%" and a character that is no hexadecimal digit decodes to a 0 byte as
    // well as "%00" does; the file system would stop each path there.
    for (const char* refused :
         {"Init,8,1,0,2,0,142,0,0,", "Init,8,1,0,2,0,142,0,0,,c",
          "Init,8,1,0,2,0,142,0,0,victim%00", "Init,8,1,0,2,0,142,0,0,victim%zz",
          "Init,8,1,0,2,0,142,0,0,w%00x,c", "Init,8,1,0,2,0,142,0,0,w,c%00",
          "Init,8,1,0,2,0,142,0,0,w,%g1.cid"})
        EXPECT_FALSE(ParseInitLine(refused)) << refused;
    // An empty eleventh field names no CID file.
    const auto noCid = ParseInitLine("Init,8,1,0,2,0,142,0,0,w,");
    ASSERT_TRUE(noCid);
    EXPECT_TRUE(noCid->cidFilePath.empty());
}

TEST(InitLine, NumberErrorsComeBeforeTheLineChecks)
{
    // Parsing comes before the data set check, so a bad number in a line
    // that would be refused still raises.
    EXPECT_THROW(ParseInitLine("Init,8,x,0,3,0,142,0,0,w"), std::invalid_argument);
    EXPECT_THROW(ParseInitLine("Init,8,1,0,2,0,142,0,0,%ff"), std::range_error);
}
