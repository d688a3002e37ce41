#pragma once

#include "platform/host/core/DeviceProfile.h"
#include "platform/host/foundation/Bundle.h"
#include "platform/host/uikit/AlertView.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/Pasteboard.h"
#include "platform/ios/shell/CTAppDescriptor.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/shell/TarnyxRuntime.h"
#include "platform/ios/shell/UITextTable.h"
#include "tests/platform/HeapHostTest.h"
#include "tests/platform/host/foundation/FixtureFiles.h"

#include <sys/stat.h>

#include <string>
#include <vector>

namespace platform::testing {

// A launch-fresh shell on the manual clock: a fixture bundle (Info.plist from plistlib) as the
// main bundle, a chosen device profile, and the process-wide shell state reset.
class ShellTest : public host::testing::HeapHostTest
{
protected:
    void SetUp() override
    {
        HeapHostTest::SetUp();
        previousProfile_ = &host::DeviceProfile::current();
        useProfile(host::DeviceProfile::kDefaultPreset);
        ui::AlertView::clearShown();
        ui::Pasteboard::resetAll();
        exits.clear();
        bundlePath = host().container().tmp() + "Game.app";
        ::mkdir(bundlePath.c_str(), 0755);
        useInfo("{'CFBundleIdentifier': 'org.example.Game', 'CFBundleExecutable': 'Game'}");
    }

    void TearDown() override
    {
        TarnyxRuntime::destroyInstance();
        UITextTable::resetShared();
        ns::Bundle::setMain(nullptr);
        host::DeviceProfile::setCurrent(previousProfile_);
        ui::Application::shared().reset();
        HeapHostTest::TearDown();
    }

    void useProfile(const std::string& preset)
    {
        ASSERT_TRUE(host::DeviceProfile::preset(preset, profile_)) << preset;
        host::DeviceProfile::setCurrent(&profile_);
        resetShellState();
    }

    host::DeviceProfile& profile() { return profile_; }

    // A new Info.plist (a Python dictionary literal) in the fixture bundle, installed as main.
    void useInfo(const std::string& dictionary)
    {
        writeInfoPlist(bundlePath, dictionary);
        std::string error;
        ASSERT_TRUE(ns::Bundle::open(bundlePath, bundle_, error)) << error;
        ns::Bundle::setMain(&bundle_);
        resetShellState();
    }

    void resetShellState()
    {
        CTAppDescriptor::resetActiveDescriptor();
        CTUtilities::resetForLaunch();
        ui::Application::shared().reset();
        ui::Application::shared().setExitHandler([this](int status) { exits.push_back(status); });
    }

    std::string bundlePath;
    std::vector<int> exits;

private:
    host::DeviceProfile profile_;
    const host::DeviceProfile* previousProfile_ = nullptr;
    ns::Bundle bundle_;
};

} // namespace platform::testing
