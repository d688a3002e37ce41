#include "tests/platform/host/av/MediaFixtures.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace platform::av::testing {

namespace {

bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ffmpeg()
{
    return "ffmpeg -nostdin -y -loglevel error ";
}

} // namespace

MediaFixtures::MediaFixtures()
{
    if (folder_.path().empty())
        return;
    const std::string picture = "-f lavfi -i testsrc2=size=320x240:rate=30:duration=";
    const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=";
    const std::string h264 = " -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 30 -keyint_min 30 -sc_threshold 0 ";
    made_ = run(ffmpeg() + picture + "2 " + tone + "2" + h264 + "-c:a aac -movflags +faststart " + path("v.mp4"))
         && run(ffmpeg() + picture + "2 " + tone + "2" + h264 + "-c:a aac " + path("late.mp4"))
         && run(ffmpeg() + tone + "2 -c:a aac " + path("a.m4a"))
         && run(ffmpeg() + "-f lavfi -i testsrc2=size=640x360:rate=30:duration=1" + h264 + path("big.mp4"))
         && run(ffmpeg() + picture + "3" + h264 + "-f hls -hls_time 1 -hls_playlist_type vod -hls_segment_type fmp4 "
                + "-hls_fmp4_init_filename hls-init.mp4 -hls_segment_filename " + path("hls%d.m4s") + " " + path("hls.m3u8"))
         && run(ffmpeg() + "-i " + path("v.mp4") + " -f rawvideo -pix_fmt bgra " + path("v.bgra"))
         && run(ffmpeg() + "-i " + path("hls.m3u8") + " -f rawvideo -pix_fmt bgra " + path("hls.bgra"));
    std::ofstream(path("bad.mp4")) << std::string(4096, 'x');
    server_ = std::make_unique<host::testing::LoopbackHttpServer>(folder_.path());
    made_ = made_ && server_->running();
}

std::vector<uint8_t> MediaFixtures::referenceFrame(int32_t n, bool playlist) const
{
    std::ifstream in(path(playlist ? "hls.bgra" : "v.bgra"), std::ios::binary);
    const size_t frameBytes = size_t(kWidth) * kHeight * 4;
    in.seekg(std::streamoff(frameBytes * size_t(n)));
    std::vector<uint8_t> frame(frameBytes);
    in.read(reinterpret_cast<char*>(frame.data()), std::streamsize(frameBytes));
    if (size_t(in.gcount()) != frameBytes)
        frame.clear();
    return frame;
}

double psnr(const PixelBuffer& buffer, const std::vector<uint8_t>& reference)
{
    if (reference.size() != buffer.bytesPerRow() * size_t(buffer.height()))
        return 0;
    const uint8_t* pixels = buffer.baseAddress();
    double squared = 0;
    size_t count = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        if (i % 4 == 3)
            continue;
        const double difference = double(pixels[i]) - double(reference[i]);
        squared += difference * difference;
        ++count;
    }
    if (squared == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 / (squared / double(count)));
}

} // namespace platform::av::testing
