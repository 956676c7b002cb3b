/*
 * Checks that channel settings come from the [Snmp] section of an INI file, and that a missing
 * file or unusable value leaves the defaults.
 */
#include "channel/ChannelSettings.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

using Sotal::LoadChannelSettings;

TEST(ChannelSettings, FileValuesOverDefaults)
{
    corvid::test::TempFolder folder;
    const auto defaults = LoadChannelSettings(folder.File(L"missing.ini"));
    EXPECT_EQ(defaults.community, "gorsel");
    EXPECT_EQ(defaults.enterprise, 32473u);

    folder.Write("set.ini", "[Snmp]\r\nCommunity=s3cret-Community\r\nEnterpriseNumber=4242\r\n");
    const auto set = LoadChannelSettings(folder.File(L"set.ini"));
    EXPECT_EQ(set.community, "s3cret-Community");
    EXPECT_EQ(set.enterprise, 4242u);

    // The number is not numeric and the community stands in another section, so neither may
    // replace its default.
    folder.Write("bad.ini", "[Snmp]\nEnterpriseNumber=many\n[Other]\nCommunity=elsewhere\n");
    const auto bad = LoadChannelSettings(folder.File(L"bad.ini"));
    EXPECT_EQ(bad.community, "gorsel");
    EXPECT_EQ(bad.enterprise, 32473u);
}
