#pragma once

#include "net/StreamEngine.h"

#include <memory>

namespace api {
class StageVideoObject;
class Texture3DObject;
}

namespace platform {

class CTPlayer;

class VideoPlane;

// The platform media player behind a stream a stage video shows: a CTStageVideoView put under
// the player's stage view and shown as the stage video's plane of the player's View while it
// lives. The player may be null (no View, no stage view), as in a player without a window.
std::unique_ptr<net::NativePlayback> makeStageVideoPlayback(CTPlayer* player, api::StageVideoObject& video, net::NativePlaybackEvents& events);
// The host of a stage video's player that makeStageVideoPlayback made, as the View's plane.
VideoPlane* nativeVideoPlane(net::NativePlayback& playback);
// The platform media player behind a stream a video texture samples: a CTVideoTextureController
// whose pictures the texture takes as they come and asks for again before each draw.
std::unique_ptr<net::NativePlayback> makeVideoTexturePlayback(CTPlayer* player, api::Texture3DObject& texture, net::NativePlaybackEvents& events);

} // namespace platform
