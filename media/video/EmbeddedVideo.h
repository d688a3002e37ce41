#pragma once

#include "display/VideoAttachment.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace display {
class SObject;
}

namespace media {

class VideoPlayerHost;

// The frames to decode, in order, to show the wanted frame of a stream whose last decoded frame is
// lastDecoded (-1 for none): from the next frame when the wanted one follows it, else from the
// nearest key frame at or before it. A missing wanted frame falls back to the nearest present one.
std::vector<int32_t> framesToDecode(int32_t wanted, int32_t lastDecoded, int32_t frameCount,
                                    const std::function<bool(int32_t)>& present, const std::function<bool(int32_t)>& isKey);

// The decoder host of a video object of a movie's video stream. The player host is shared: the
// object may outlive the player's movie side.
std::unique_ptr<display::VideoAttachment> attachEmbeddedVideo(display::SObject& video, std::shared_ptr<VideoPlayerHost> player);

} // namespace media
