#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace api::testing {

// A picture of a published video stream: its time and the message's payload, the FLV video byte
// first.
struct StreamPicture
{
    uint32_t time = 0;
    std::vector<uint8_t> payload;
};

// The pictures of an FLV file's complete video tags from its first key frame on. The one-byte
// codec notice a publisher sends carries no picture and is left out.
std::vector<StreamPicture> picturesFromFirstKeyFrame(const std::vector<uint8_t>& flv);

// The pictures as an FLV file of video tags only.
void writeFlv(const std::string& path, const std::vector<StreamPicture>& pictures);

// Our Sorenson decoder decodes every picture of the file that writeFlv made of them, and ffmpeg
// shows every picture but one the stream cannot help: ffmpeg skips a disposable inter picture
// while it holds fewer than two decoded pictures, so the disposable picture right after the
// first key frame of any stream (ours, or ffmpeg's own marked so) is never shown.
::testing::AssertionResult everyPictureDecodes(const std::vector<StreamPicture>& pictures, const std::string& path);

} // namespace api::testing
