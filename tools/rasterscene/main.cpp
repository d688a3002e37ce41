#include "codecs/MemorySurface.h"
#include "codecs/png/MemoryPngSink.h"
#include "codecs/png/PngEncoder.h"
#include "render/soft/raster/BitmapSurface.h"
#include "tools/rasterscene/RasterScene.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

// rasterscene SCENE.txt OUT.png
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::cerr << "usage: rasterscene SCENE.txt OUT.png\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "cannot read " << argv[1] << "\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto surface = rasterscene::renderScene(text.str(), error);
    if (!surface) {
        std::cerr << argv[1] << ": " << error << "\n";
        return 1;
    }
    codecs::MemorySurface image(codecs::PixelSurface::Alpha32, surface->width(), surface->height());
    for (int32_t y = 0; y < surface->height(); ++y)
        for (int32_t x = 0; x < surface->width(); ++x)
            image.setPixel(x, y, surface->pixel(x, y));
    codecs::MemoryPngSink sink;
    if (!codecs::encodePng(image, {0, surface->width(), 0, surface->height()}, sink, false)) {
        std::cerr << "PNG encoding failed\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(sink.bytes().data()), std::streamsize(sink.bytes().size()));
    return out ? 0 : 1;
}
