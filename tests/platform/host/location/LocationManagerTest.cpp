#include "platform/host/location/LocationManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace platform::cl {
namespace {

// Keeps what it hears by value and runs a step of the test's own on each fix.
class RecordingDelegate final : public LocationManagerDelegate
{
public:
    void didUpdateToLocation(LocationManager&, const Location& location, const Location* previous) override
    {
        fixes.push_back(location.latitude);
        previousFixes.push_back(previous ? std::optional<double>(previous->latitude) : std::nullopt);
        if (onFix)
            onFix();
    }
    void didUpdateHeading(LocationManager&, const Heading&) override {}
    void didFailWithError(LocationManager&, int32_t) override
    {
        ++errors;
        if (onError)
            onError();
    }
    void didChangeAuthorizationStatus(LocationManager&, int32_t) override {}

    std::vector<double> fixes;
    std::vector<std::optional<double>> previousFixes;
    int errors = 0;
    std::function<void()> onFix;
    std::function<void()> onError;
};

struct Listening
{
    Listening() : manager(std::make_unique<LocationManager>())
    {
        manager->setDelegate(&delegate);
        manager->startUpdatingLocation();
    }
    RecordingDelegate delegate;
    std::unique_ptr<LocationManager> manager;
};

Location fixAt(double latitude)
{
    Location fix;
    fix.latitude = latitude;
    return fix;
}

class LocationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { LocationManager::reset(); }
    void TearDown() override { LocationManager::reset(); }
};

TEST_F(LocationManagerTest, ThePreviousFixIsTheOneBeforeAndOutlivesTheNextUpdate)
{
    Listening first;
    LocationManager::deliverLocation(fixAt(10));
    LocationManager::deliverLocation(fixAt(20));
    LocationManager::deliverLocation(fixAt(30));
    EXPECT_EQ(first.delegate.fixes, (std::vector<double> {10, 20, 30}));
    EXPECT_EQ(first.delegate.previousFixes, (std::vector<std::optional<double>> {std::nullopt, 10, 20}));
}

TEST_F(LocationManagerTest, ADelegateEndingManagersWhileItHearsReachesNoneOfThemAgain)
{
    // One ends its own manager, one ends a manager later in line, one makes a new manager: no
    // manager is reached after it went, and the new one hears only what comes after it was made.
    Listening own, ending, ended, making;
    std::unique_ptr<Listening> made;
    own.delegate.onFix = [&] { own.manager.reset(); };
    ending.delegate.onFix = [&] { ended.manager.reset(); };
    making.delegate.onFix = [&] {
        if (!made)
            made = std::make_unique<Listening>();
    };
    LocationManager::deliverLocation(fixAt(1));
    EXPECT_EQ(own.delegate.fixes.size(), 1u);
    EXPECT_EQ(ending.delegate.fixes.size(), 1u);
    EXPECT_TRUE(ended.delegate.fixes.empty());
    EXPECT_EQ(making.delegate.fixes.size(), 1u);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->delegate.fixes.empty());

    ending.delegate.onError = [&] { ending.manager.reset(); };
    LocationManager::deliverError(1);
    LocationManager::deliverError(1);
    EXPECT_EQ(ending.delegate.errors, 1);
    EXPECT_EQ(making.delegate.errors, 2);
    EXPECT_EQ(made->delegate.errors, 2);
}

} // namespace
} // namespace platform::cl
