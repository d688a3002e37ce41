// filterpng INPUT.png OUTPUT.png FILTERS
//
// FILTERS is a placement record's filter list in hexadecimal: the count byte, then per filter its id
// byte and record, as movies store them. Each filter runs on the result of the one before, on a
// surface grown to the filter's bounds, the way a display object's filter chain runs. Exits 0 on
// success, 1 when the filter list is malformed or a filter fails, 2 on unreadable or unwritable files.

#include "render/soft/frames/FramePngWriter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "tools/filterpng/FilterPng.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: filterpng INPUT.png OUTPUT.png FILTER-LIST-HEX\n");
        return 2;
    }
    std::vector<uint8_t> record;
    if (!filterpng::parseHex(argv[3], record)) {
        std::fprintf(stderr, "filterpng: the filter list is not an even number of hexadecimal digits\n");
        return 1;
    }
    std::unique_ptr<render::BitmapSurface> image = filterpng::readPng(argv[1]);
    if (!image) {
        std::fprintf(stderr, "filterpng: cannot read %s as a PNG image\n", argv[1]);
        return 2;
    }
    std::string error;
    if (!filterpng::applyFilterList(image, record, error)) {
        std::fprintf(stderr, "filterpng: %s\n", error.c_str());
        return 1;
    }
    if (!render::writeSurfacePng(*image, argv[2], error)) {
        std::fprintf(stderr, "filterpng: %s\n", error.c_str());
        return 2;
    }
    return 0;
}
