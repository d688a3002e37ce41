#include "platform/ios/shell/CTAccelerometerEventSource.h"

#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/uikit/Device.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTPlayerConfiguration.h"
#include "platform/ios/shell/TarnyxRuntime.h"
#include "platform/ios/shell/View.h"
#include "player/core/VirtualGlobals.h"
#include "player/core/CTGlobals.h"

namespace platform {

namespace {

CTPlayer* runtimePlayer()
{
    TarnyxRuntime* runtime = TarnyxRuntime::current();
    return runtime ? runtime->player() : nullptr;
}

} // namespace

CTAccelerometerDelegateObject::CTAccelerometerDelegateObject(CTAccelerometerEventSource* source) : this_(source)
{
    ui::Accelerometer::shared().setDelegate(this);
    updateIntervalMilliseconds(uint32_t(source->intervalMs()));
    ui::Device::beginGeneratingDeviceOrientationNotifications();
    rotationObserver_ = ns::NotificationCenter::defaultCenter().addObserver(CTAccelerometerEventSource::kViewDidRotateNotification, nullptr,
                                                                           [this](const ns::Notification&) { viewDidRotate(); });
}

CTAccelerometerDelegateObject::~CTAccelerometerDelegateObject()
{
    setThis(nullptr);
}

void CTAccelerometerDelegateObject::updateIntervalMilliseconds(uint32_t milliseconds)
{
    ui::Accelerometer::shared().setUpdateInterval(milliseconds / 1000.0);
}

void CTAccelerometerDelegateObject::setThis(CTAccelerometerEventSource* source)
{
    this_ = source;
    if (source)
        return;
    // A later delegate may have taken the device over: only our own hold is let go.
    if (ui::Accelerometer::shared().delegate() == this)
        ui::Accelerometer::shared().setDelegate(nullptr);
    if (rotationObserver_) {
        ns::NotificationCenter::defaultCenter().removeObserver(rotationObserver_);
        rotationObserver_ = 0;
    }
}

void CTAccelerometerDelegateObject::accelerometerDidAccelerate(ui::Accelerometer&, const ui::Acceleration& acceleration)
{
    if (this_)
        this_->accelerate(acceleration);
}

void CTAccelerometerDelegateObject::viewDidRotate()
{
    if (this_)
        this_->updateOrientationKind();
}

CTAccelerometerEventSource::CTAccelerometerEventSource(player::CTGlobals* globals) : AccelerometerEventSource(globals)
{
    updateOrientationKind();
}

CTAccelerometerEventSource::~CTAccelerometerEventSource()
{
    stopUpdating();
}

bool CTAccelerometerEventSource::isMutedByConfiguration()
{
    return CTPlayerConfiguration::isAccelerometerMuted() || AccelerometerEventSource::isMutedByConfiguration();
}

void CTAccelerometerEventSource::copyEventInfo(const player::SensorEventInfo& reading)
{
    SensorEventSource::copyEventInfo(reading);
    auto* info = static_cast<player::AccelerometerEventInfo*>(eventInfo());
    const double x = info->x;
    const double y = info->y;
    switch (orientationKind_) {
    case kUpsideDown:
        info->x = -x;
        info->y = -y;
        break;
    case kRotatedRight:
        info->x = -y;
        info->y = x;
        break;
    case kRotatedLeft:
        info->x = y;
        info->y = -x;
        break;
    default:
        break;
    }
}

void CTAccelerometerEventSource::startUpdating()
{
    if (!delegate_)
        delegate_ = std::make_unique<CTAccelerometerDelegateObject>(this);
}

void CTAccelerometerEventSource::applyInterval()
{
    if (delegate_)
        delegate_->updateIntervalMilliseconds(uint32_t(intervalMs()));
}

void CTAccelerometerEventSource::stopUpdating()
{
    if (delegate_)
        delegate_->setThis(nullptr);
    delegate_.reset();
}

void CTAccelerometerEventSource::accelerate(const ui::Acceleration& acceleration)
{
    CTPlayer* player = runtimePlayer();
    if (listenerCount() == 0 || !player)
        return;
    CTPlayer::runEntry(player, [&] {
        player::AccelerometerEventInfo reading;
        reading.timestamp = acceleration.timestamp * 1000;
        reading.x = -acceleration.x;
        reading.y = -acceleration.y;
        reading.z = -acceleration.z;
        copyEventInfo(reading);
    });
}

void CTAccelerometerEventSource::updateOrientationKind()
{
    CTPlayer* player = runtimePlayer();
    if (!player) {
        orientationKind_ = kDefault;
        return;
    }
    const std::string name = player->view() ? player->view()->orientation() : std::string();
    orientationKind_ = name == "default"        ? kDefault
                       : name == "upsideDown"   ? kUpsideDown
                       : name == "rotatedRight" ? kRotatedRight
                       : name == "rotatedLeft"  ? kRotatedLeft
                                                : kOther;
}

} // namespace platform
