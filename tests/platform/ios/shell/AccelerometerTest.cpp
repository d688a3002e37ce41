#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/foundation/UserDefaults.h"
#include "platform/host/uikit/Accelerometer.h"
#include "platform/ios/shell/CTAccelerometerEventSource.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTPlayerConfiguration.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/IOSVirtualGlobals.h"
#include "platform/ios/shell/RuntimeServices.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/shell/ViewClient.h"
#include "player/ConfigSettings.h"
#include "player/core/CTGlobals.h"
#include "tests/platform/ios/shell/ShellTest.h"

#include <cmath>
#include <string>
#include <vector>

namespace platform {
namespace {

// The stage orientation the View's client reports.
class OrientationClient final : public coreplayer::ViewClient
{
public:
    OrientationClient(coreplayer::View* view, std::string& name) : ViewClient(view), name_(name) {}
    std::string orientation() override { return name_; }

private:
    std::string& name_;
};

// A script-side accelerometer object: what its timer handed on.
class Listener final : public player::SensorObject
{
public:
    using SensorObject::SensorObject;
    void handReading(const player::SensorEventInfo& reading) override
    {
        handed.push_back(static_cast<const player::AccelerometerEventInfo&>(reading));
    }
    std::vector<player::AccelerometerEventInfo> handed;
};

// A started runtime whose player has a View on a stage view; the runtime's process globals carry
// the device's services object.
class AccelerometerTest : public testing::ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        ui::Accelerometer::shared().reset();
        ASSERT_TRUE(TarnyxRuntime::instance().start(bundlePath, bundlePath, false, "", services));
        stageView = std::make_unique<CTStageView>(cg::Rect {0, 0, 320, 480}, nullptr);
        player().createViewAndWindow(*stageView);
        player().view()->setClient(std::make_unique<OrientationClient>(player().view(), orientation));
    }

    void TearDown() override
    {
        ui::Accelerometer::shared().reset();
        TarnyxRuntime::destroyInstance();
        stageView.reset();
        ShellTest::TearDown();
    }

    CTPlayer& player() { return *TarnyxRuntime::instance().player(); }
    CTAccelerometerEventSource* source()
    {
        return static_cast<CTAccelerometerEventSource*>(globals().virtualGlobals->accelerometerSource());
    }
    player::CTGlobals& globals() { return TarnyxRuntime::instance().globals(); }

    RecordingRuntimeServices services;
    std::unique_ptr<CTStageView> stageView;
    std::string orientation = "default";
};

TEST_F(AccelerometerTest, AReadingIsTurnedToTheStageOrientation)
{
    struct Case
    {
        const char* orientation;
        double x, y;
    };
    const Case cases[] = {{"default", -0.1, -0.2}, {"upsideDown", 0.1, 0.2}, {"rotatedRight", 0.2, -0.1}, {"rotatedLeft", -0.2, 0.1}};
    Listener listener(source());
    source()->addSensorObject(&listener);
    ASSERT_TRUE(source()->started());
    EXPECT_EQ(ui::Accelerometer::shared().delegate() != nullptr, true);
    for (const Case& c : cases) {
        orientation = c.orientation;
        ns::NotificationCenter::defaultCenter().post({CTAccelerometerEventSource::kViewDidRotateNotification, nullptr, {}});
        ui::Accelerometer::shared().deliver({2.5, 0.1, 0.2, -1.0});
        const auto* info = static_cast<const player::AccelerometerEventInfo*>(source()->eventInfo());
        EXPECT_DOUBLE_EQ(info->x, c.x) << c.orientation;
        EXPECT_DOUBLE_EQ(info->y, c.y) << c.orientation;
        EXPECT_DOUBLE_EQ(info->z, 1.0) << c.orientation;
        EXPECT_DOUBLE_EQ(info->timestamp, 2500) << "milliseconds";
    }
    source()->removeSensorObject(&listener);
    EXPECT_FALSE(source()->started());
    EXPECT_EQ(ui::Accelerometer::shared().delegate(), nullptr);
}

// The Stage of the main display list asks the player's View, whose client answers.
TEST_F(AccelerometerTest, TheMainStageIsShownByThePlayersView)
{
    coreplayer::View* view = player().view();
    player::StageView* shown = player().viewOfStage(*view->displayList());
    ASSERT_EQ(shown, view);
    orientation = "rotatedLeft";
    EXPECT_EQ(shown->orientation(), "rotatedLeft");
}

TEST_F(AccelerometerTest, ReadingsWithoutListenersAreDropped)
{
    source()->startUpdating();
    ui::Accelerometer::shared().deliver({1, 0.1, 0.2, -1.0});
    EXPECT_TRUE(std::isnan(static_cast<const player::AccelerometerEventInfo*>(source()->eventInfo())->x));
}

TEST_F(AccelerometerTest, TheIntervalIsGivenToTheDeviceInSeconds)
{
    Listener listener(source());
    source()->addSensorObject(&listener);
    EXPECT_DOUBLE_EQ(ui::Accelerometer::shared().updateInterval(), 86400.0) << "until script sets one";
    listener.requestedIntervalMs = 100;
    source()->updateInterval();
    EXPECT_DOUBLE_EQ(ui::Accelerometer::shared().updateInterval(), 0.1);
    source()->removeSensorObject(&listener);
}

TEST_F(AccelerometerTest, MutedFollowsTheUserDefaultThenTheSetting)
{
    struct Case
    {
        bool defaultsMuted;
        uint8_t setting;
        bool muted;
    };
    // 255 is unset: muted only without an accelerometer, and this device has one.
    const Case cases[] = {{true, 0, true}, {true, 255, true}, {false, 1, true}, {false, 0, false}, {false, 255, false}};
    for (const Case& c : cases) {
        ns::UserDefaults::standard().set(CTPlayerConfiguration::kAccelerometerMutedKey, ns::PropertyList::boolean(c.defaultsMuted));
        globals().config->muteAccelerometer = c.setting;
        EXPECT_EQ(source()->isMuted(), c.muted) << c.defaultsMuted << " " << int(c.setting);
    }
}

// The sensor object polls: only the latest reading between two firings reaches script, and only
// once.
TEST_F(AccelerometerTest, ReadingsBetweenTwoTimerFiringsReachScriptAsOne)
{
    Listener listener(source());
    source()->addSensorObject(&listener);
    player::SensorUpdateTimer timer(&player(), &listener, 50);
    timer.fire();
    EXPECT_TRUE(listener.handed.empty()) << "no reading yet";
    ui::Accelerometer::shared().deliver({1.0, 0.1, 0, 0});
    ui::Accelerometer::shared().deliver({1.1, 0.3, 0, 0});
    timer.fire();
    timer.fire();
    ASSERT_EQ(listener.handed.size(), 1u);
    EXPECT_DOUBLE_EQ(listener.handed[0].x, -0.3);
    EXPECT_DOUBLE_EQ(listener.handed[0].timestamp, 1100);

    ns::UserDefaults::standard().set(CTPlayerConfiguration::kAccelerometerMutedKey, ns::PropertyList::boolean(true));
    ui::Accelerometer::shared().deliver({1.2, 0.5, 0, 0});
    timer.fire();
    EXPECT_EQ(listener.handed.size(), 1u) << "muted";
    source()->removeSensorObject(&listener);
}

TEST_F(AccelerometerTest, TheDeviceServicesOfferSensorsAndGiveBackOnlyTheAccelerometer)
{
    // The runtime's player holds a start of the globals, with the device's services installed.
    EXPECT_EQ(player().globals(), &globals());
    EXPECT_EQ(globals().startCount(), 1);
    player::VirtualGlobals* services = globals().virtualGlobals;
    ASSERT_NE(services, nullptr);
    EXPECT_TRUE(services->accelerometerEnabled());
    EXPECT_TRUE(services->geolocationEnabled());
    EXPECT_EQ(services->screenDpi(), 132) << "iPad 2";
    player::DeviceEventSource* location = services->geolocationSource();
    services->releaseSource(location);
    EXPECT_EQ(services->geolocationSource(), location) << "kept";
    player::DeviceEventSource* accelerometer = services->accelerometerSource();
    services->releaseSource(accelerometer);
    EXPECT_NE(services->accelerometerSource(), nullptr) << "a new one on the next use";

    player::CTGlobals started;
    IOSVirtualGlobals::install(started);
    player::VirtualGlobals* installed = started.virtualGlobals;
    started.startSharedServices();
    EXPECT_EQ(started.virtualGlobals, installed) << "the default one is not made over it";
    started.stopSharedServices();
}

} // namespace
} // namespace platform
