#pragma once

#include "player/core/NetworkASync.h"

#include <cstdint>
#include <memory>
#include <string>

namespace gc {
class GCRoot;
}

namespace player {
class CorePlayer;
}

namespace api {

class CameraUIObject;
class PlatformMediaBuffer;

// One shown camera picker. The platform reports how it ended from any thread; the outcome reaches
// the script object as one message on the main thread, and only the first one counts. The script
// object stays alive and the process-wide busy flag stays set until then.
class CameraUIRequest final : public player::NetworkASync {
public:
    static constexpr int32_t kUnavailable = 2014;
    static constexpr int32_t kIoError = 2038;
    static constexpr int32_t kBusy = 2041;

    struct Outcome {
        enum class Kind { image, video, cancel, error } kind = Kind::cancel;
        int32_t errorId = 0;
        std::unique_ptr<PlatformMediaBuffer> image;
        std::string uri;
        std::string name;
    };

    CameraUIRequest(player::CorePlayer& player, CameraUIObject& target);
    ~CameraUIRequest() override;

    // Whether a picker is on screen anywhere in the process.
    static bool busy();

    // The captured picture; a null buffer is an input-output failure.
    void postImage(std::unique_ptr<PlatformMediaBuffer> image);
    // The recorded movie's URL and its last path component; empty texts are an input-output failure.
    void postVideo(const std::string& uri, const std::string& name);
    void postCancel();
    // kUnavailable, kIoError or kBusy.
    void postError(int32_t errorId);

    // Main thread, from the queue.
    void deliver(Outcome& outcome);

private:
    void post(Outcome outcome);
    void takeTarget();

    CameraUIObject* target_;
    std::unique_ptr<gc::GCRoot> root_;
    bool posted_ = false;
};

// The device's camera interface. This generic one has no camera: nothing is ever launched.
class CameraUIService {
public:
    virtual ~CameraUIService() = default;
    virtual bool isCameraHardwarePresent() const { return false; }
    // Shows the picker for "image" or "video"; the request hears how it ended.
    virtual void launch(CameraUIRequest& request, const std::string&) { request.postError(CameraUIRequest::kUnavailable); }
};

} // namespace api
