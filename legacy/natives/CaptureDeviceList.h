#pragma once

#include "legacy/HeldValue.h"
#include "legacy/LegacyNativeCall.h"
#include "legacy/ScriptAtom.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace legacy {

class CameraCore;
class CameraDevice;
class LegacyCamera;
class LegacyContext;
class ScriptObject;

// What a player's camera list needs of its player.
class CaptureDeviceHost {
public:
    virtual ~CaptureDeviceHost() = default;
    // A value of the player's settings store; empty when unset.
    virtual std::string setting(const char* name) = 0;
    virtual void storeSetting(const char* name, const std::string& value) = 0;
    // The user denied camera access; never on this platform.
    virtual bool cameraMuted() { return false; }
    // The security domain of the running code.
    virtual int callerDomain() = 0;
    // Whether the root content runs on the newer engine, whose cameras then raise the activity
    // events.
    virtual bool rootOnNewerEngine() = 0;
    // Calls the legacy object's "onActivity" with the flag, as the code that owns the object.
    virtual void callOnActivity(ScriptObject& object, bool activating) = 0;
    // The platform's check that the device has camera hardware.
    virtual bool cameraHardwarePresent() { return true; }
    // The cores of the platform's cameras, enumerated on first use, in the platform's order.
    virtual std::vector<CameraCore*> cameras() = 0;
    // Lists the platform's cameras again; those whose device is gone are handed over.
    virtual std::vector<std::unique_ptr<CameraDevice>> rescanCameras() = 0;
    // Gives a camera whose device is gone back to the platform, which keeps it for its users.
    virtual void parkCamera(std::unique_ptr<CameraDevice> camera) = 0;
};

// The camera objects of one player, found or made by device id, and the default device. Both
// script engines get their cameras here, so one device has one core however many objects use it.
class CaptureDeviceList {
public:
    explicit CaptureDeviceList(CaptureDeviceHost& host) : host_(host) {}
    ~CaptureDeviceList();
    CaptureDeviceList(const CaptureDeviceList&) = delete;
    CaptureDeviceList& operator=(const CaptureDeviceList&) = delete;

    // The camera object behind a legacy camera object of this list; null for any other value.
    LegacyCamera* findCamera(ScriptAtom value) const;
    // The camera of the caller's security domain for the id (null: the default device); null when
    // no device has the id.
    LegacyCamera* getCamera(LegacyContext& context, const std::string* id);
    // The display names of the devices whose id is a decimal number n, at n.
    std::vector<std::pair<int32_t, std::string>> names();
    // The setting "defaultcamera" names the device; without one, the first device is stored as it.
    std::string defaultCameraId();
    // Lists the devices again (the cameras' _scanHardware); each one gone is offered.
    void rescan();
    // A device gone that no camera object of the list uses is destroyed; one in use goes back to
    // the platform, so its camera objects keep their core.
    void offerDevice(std::unique_ptr<CameraDevice> device);
    // Once per player frame: every camera object processes; whether any produced output.
    bool tick();
    void destroyAll();

    CaptureDeviceHost& host() { return host_; }
    // The core of the device with the id, or null.
    CameraCore* findCore(const std::string& id);
    LegacyCamera* first() const { return first_; }
    // The holder of the getters, once they were defined on it.
    HeldScriptObject& gettersHolder() { return gettersHolder_; }

private:
    CaptureDeviceHost& host_;
    LegacyCamera* first_ = nullptr;
    HeldScriptObject gettersHolder_;
};

} // namespace legacy
