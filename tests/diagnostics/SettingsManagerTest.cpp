#include "diagnostics/SettingsManager.h"

#include <gtest/gtest.h>

#include "legacy/LegacyContext.h"

namespace {

TEST(SettingsManagerTest, DefaultsReadUntilWrittenAndNeverOverwriteAWrite)
{
    legacy::LegacyContext context(8);
    diag::SettingsManager settings(context, false);
    EXPECT_EQ(settings.getInt("gain"), 50);
    EXPECT_TRUE(settings.getBool("allowThirdPartyLSOAccess"));
    EXPECT_EQ(settings.getInt("secureCrossDomainCacheSize"), -1);
    EXPECT_EQ(settings.getString("defaultcamera"), u"");
    settings.setInt("gain", 80);
    settings.installDefaults();
    EXPECT_EQ(settings.getInt("gain"), 80);
    EXPECT_FALSE(settings.getBool("debuggerLocalhost")) << "no default without debugger support";
    EXPECT_EQ(settings.getInt("debuggerPort"), 0) << "an absent setting reads as undefined";
    settings.setBool("debuggerListenForConnection", true);
    EXPECT_TRUE(settings.getBool("debuggerListenForConnection"));
    settings.release();
    EXPECT_EQ(settings.getInt("gain"), 50) << "settings live only until the content closes";
}

TEST(SettingsManagerTest, DebuggerDefaultsNeedDebuggerSupport)
{
    legacy::LegacyContext context(8);
    diag::SettingsManager settings(context, true);
    EXPECT_TRUE(settings.getBool("debuggerLocalhost"));
    EXPECT_TRUE(settings.getBool("debuggerDontShow"));
    EXPECT_EQ(settings.domainStorageLimit(), -2);
}

}  // namespace
