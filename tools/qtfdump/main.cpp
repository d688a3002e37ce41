// qtfdump FILE --target gpu-dxt|gpu-pvrtc|gpu-etc1|gpu-etc2|decode [--preview OUT.png] [--content N]:
// the container's header, each face's levels as the reader lays them out for the target, and the
// preview picture a loader would show.
#include "codecs/MemoryBitmap.h"
#include "render/soft/frames/FramePngWriter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/PixelFormats.h"
#include "stage3d/qtf/QtfImage.h"
#include "stage3d/qtf/QtfReader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using stage3d::qtf::QtfTarget;

int usage()
{
    std::fprintf(stderr, "usage: qtfdump FILE --target gpu-dxt|gpu-pvrtc|gpu-etc1|gpu-etc2|decode [--preview OUT.png] [--content N]\n");
    return 2;
}

bool targetNamed(const std::string& name, QtfTarget& target)
{
    static const struct {
        const char* name;
        QtfTarget target;
    } kTargets[] = {{"gpu-dxt", QtfTarget::GpuDxt}, {"gpu-pvrtc", QtfTarget::GpuPvrtc}, {"gpu-etc1", QtfTarget::GpuEtc1},
                    {"gpu-etc2", QtfTarget::GpuEtc2}, {"decode", QtfTarget::Decode}};
    for (const auto& known : kTargets)
        if (name == known.name) {
            target = known.target;
            return true;
        }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return usage();
    const std::string path = argv[1];
    std::string targetName, preview;
    int32_t content = 50;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (option == "--target")
            targetName = argv[++i];
        else if (option == "--preview")
            preview = argv[++i];
        else if (option == "--content")
            content = std::atoi(argv[++i]);
        else
            return usage();
    }
    QtfTarget target;
    if (!targetNamed(targetName, target))
        return usage();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qtfdump: cannot read %s\n", path.c_str());
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    stage3d::qtf::QtfReader reader(bytes.data(), bytes.size(), content, true, 0);
    if (!reader.decode(target)) {
        std::fprintf(stderr, "qtfdump: %s: the reader refuses it for %s\n", path.c_str(), targetName.c_str());
        return 1;
    }
    std::printf("version %u, format %d%s, %u x %u, %d levels, %d faces, body %u bytes\n", reader.version(), reader.formatCode(),
                reader.isCube() ? " (cube)" : "", reader.width(), reader.height(), reader.levelCount(), reader.faceCount(),
                reader.declaredLength());
    std::printf("upload buffer %llu bytes: pixel type 0x%02X, flags 0x%05X, %u bits\n", static_cast<unsigned long long>(reader.bufferSize()),
                reader.headerWord(4) & 0xFF, reader.headerWord(4) & ~0xFFu, reader.headerWord(6));
    for (int32_t level = 0; level < reader.levelCount(); ++level)
        std::printf("level %d: %u x %u, %llu bytes a face%s\n", level, std::max(1u, reader.width() >> level),
                    std::max(1u, reader.height() >> level), static_cast<unsigned long long>(reader.levelBytes(level)),
                    reader.emptyLevel(level) ? ", empty" : "");
    if (preview.empty())
        return 0;
    codecs::MemoryBitmap bitmap;
    stage3d::qtf::QtfImage image(bytes.data(), bytes.size(), &bitmap, content);
    if (!image.draw()) {
        std::fprintf(stderr, "qtfdump: %s has no preview\n", path.c_str());
        return 1;
    }
    bitmap.lockBits(false);
    render::BitmapSurface surface(render::FormatAlpha32, bitmap.width(), bitmap.height(), bitmap.pixels(), bitmap.rowBytes());
    std::string error;
    const bool written = render::writeSurfacePng(surface, preview, error);
    bitmap.unlockBits();
    if (!written) {
        std::fprintf(stderr, "qtfdump: %s\n", error.c_str());
        return 1;
    }
    std::printf("preview %d x %d%s: %s\n", image.width(), image.height(), image.hasAlpha() ? " with alpha" : "", preview.c_str());
    return 0;
}
