#pragma once

#include "platform/host/av/PixelBuffer.h"
#include "platform/host/testing/LoopbackHttpServer.h"
#include "tests/support/TemporaryFolder.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::av::testing {

// Media files made by ffmpeg in a fresh folder that goes with the object, served by a loopback
// HTTP server under /files/:
//   v.mp4      2 s of testsrc2 at 320 x 240, 30 frames/s, H.264 with a 440 Hz AAC tone, index first
//   late.mp4   the same with its index after the samples
//   a.m4a      the tone alone, 2 s
//   big.mp4    640 x 360, 1 s, no sound
//   hls.m3u8   3 s of the picture in three 1 s fragmented MPEG-4 segments (hls0-2.m4s, hls-init.mp4)
//   bad.mp4    bytes that are no movie
// and ffmpeg's own decode of v.mp4 and of the playlist as BGRA frames.
class MediaFixtures
{
public:
    static constexpr int32_t kWidth = 320;
    static constexpr int32_t kHeight = 240;
    static constexpr int32_t kRate = 30;

    MediaFixtures();
    MediaFixtures(const MediaFixtures&) = delete;
    MediaFixtures& operator=(const MediaFixtures&) = delete;

    bool made() const { return made_; }
    const std::string& folder() const { return folder_.path(); }
    std::string url(const std::string& name) const { return server_->url("/files/" + name); }
    std::string path(const std::string& name) const { return folder_.file(name); }
    // ffmpeg's BGRA frame n of v.mp4 (or of the playlist).
    std::vector<uint8_t> referenceFrame(int32_t n, bool playlist = false) const;

private:
    const ::tests::TemporaryFolder folder_ {"ravelmoor-media"};
    std::unique_ptr<host::testing::LoopbackHttpServer> server_;
    bool made_ = false;
};

// Peak signal-to-noise ratio in dB of the colour channels of a buffer against BGRA bytes.
double psnr(const PixelBuffer& buffer, const std::vector<uint8_t>& reference);

} // namespace platform::av::testing
