// Texture containers loaded as pictures: sizing and drawing the preview of any bytes, every panel's
// decode included.
#include "codecs/MemoryBitmap.h"
#include "stage3d/qtf/QtfImage.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the given length, so that a read past the container is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    // Previews of small containers only: the size a loader would allow is not this target's concern.
    codecs::MemoryBitmap bitmap(size_t(1) << 24);
    stage3d::qtf::QtfImage image(bytes.data(), bytes.size(), &bitmap, 50);
    if (image.info())
        image.draw();
    return 0;
}
