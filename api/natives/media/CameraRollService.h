#pragma once

#include "gc/HeldObject.h"
#include "player/core/NetworkASync.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace display {
class SBitmapCore;
}

namespace player {
class CorePlayer;
}

namespace api {

class CameraRollObject;

// One camera-roll request. The platform reports its outcome from any thread; the outcome reaches
// the script object as one message on the main thread, and only the first one counts. The script
// object stays alive until then.
class CameraRollRequest final : public player::NetworkASync {
public:
    // The picked item: file URI (empty when there is none), media type, path relative to the library.
    using Texts = std::array<std::string, 3>;

    CameraRollRequest(player::CorePlayer& player, CameraRollObject& target);
    ~CameraRollRequest() override;

    // 0 is success; another code an error id.
    void postCompletion(int32_t code);
    // With a code other than 0 an error; otherwise whether the user picked something.
    void postSelection(bool selected, int32_t code, const Texts& texts);

    // Main thread, from the queue.
    void deliverCompletion(int32_t code);
    void deliverSelection(bool selected, int32_t code, const Texts& texts);

private:
    CameraRollObject* target() const;

    gc::HeldObject target_;
    bool posted_ = false;
};

// The platform's photo library. This generic one has none: it claims support, as the script API
// expects of a device, and answers every request with error 2037; a platform with a library
// overrides the requests.
class CameraRollService {
public:
    static constexpr int32_t kNotSupported = 2037;

    struct BrowseOptions {
        double x = 0;
        double y = 0;
        double width = 0; // of the rectangle the picker points at
        double height = 0;
        double popoverWidth = 0;
        double popoverHeight = 0;
    };

    virtual ~CameraRollService() = default;
    virtual bool supportsSaving() const { return true; }
    virtual bool supportsBrowsing() const { return true; }
    virtual void saveBitmap(CameraRollRequest& request, display::SBitmapCore&) { request.postCompletion(kNotSupported); }
    // Without options the picker keeps its own size and place.
    virtual void browse(CameraRollRequest& request, const BrowseOptions*) { request.postSelection(false, kNotSupported, {}); }
};

} // namespace api
