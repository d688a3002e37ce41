// A stage video's ready 1080p picture to the software screens' frame: the stage layer's pixels
// taken as a drawn step takes them, then the compositor drawing the picture under the stage
// (goal: inside the 16.7 ms frame of a 60 Hz display, with the picture's hand-off from the
// player, media_player_bench's BM_PictureDueHandOff). The gpu screen's upload and draw of the
// same picture is render_bench's BM_StageVideoPictureOnTheGpuScreen.
#include "platform/ios/shell/StageComposition.h"
#include "platform/ios/shell/VideoPlane.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

using namespace platform;

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;

// A plane that shows a new picture over the whole frame at each read.
class ReadyPicture final : public VideoPlane
{
public:
    bool readShownPicture(const std::function<void(const ShownPicture&)>& use) const override
    {
        use({pixels_.data(), kWidth, kHeight, kWidth * 4, {0, kWidth, 0, kHeight}, {0, kWidth, 0, kHeight}, ++serial_});
        return true;
    }

protected:
    VideoPlaneOwner* owner() const override { return nullptr; }
    void apply() override {}
    void* createBuffer(int32_t, int32_t) override { return nullptr; }
    void updateBuffer(void*, int32_t, int32_t) override {}
    void destroyBuffer(void*) override {}

private:
    std::vector<uint8_t> pixels_ = std::vector<uint8_t>(size_t(kWidth) * kHeight * 4, 0x50);
    mutable uint64_t serial_ = 0;
};

void BM_StageVideoPictureUnderTheSoftwareStage(benchmark::State& state)
{
    // The stage covers its left half and leaves the rest clear for the video.
    std::vector<uint8_t> layer(size_t(kWidth) * kHeight * 4, 0);
    for (int32_t y = 0; y < kHeight; ++y)
        std::memset(layer.data() + size_t(y) * kWidth * 4, 0xFF, size_t(kWidth / 2) * 4);
    render::BitmapSurface frame(render::FormatOpaque32, kWidth, kHeight);
    const ReadyPicture plane;
    const std::vector<const VideoPlane*> planes {&plane};
    StageComposition composition;
    for (auto _ : state) {
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(frame.rowAddress(y), layer.data() + size_t(y) * kWidth * 4, size_t(kWidth) * 4);
        composition.composeOverPlanes(planes, frame);
        benchmark::DoNotOptimize(frame.rowAddress(0));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(layer.size()));
}
BENCHMARK(BM_StageVideoPictureUnderTheSoftwareStage)->Unit(benchmark::kMillisecond);

} // namespace
