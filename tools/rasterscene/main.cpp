#include "render/soft/frames/FramePngWriter.h"
#include "render/soft/raster/BitmapSurface.h"
#include "tools/rasterscene/RasterScene.h"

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
    if (!render::writeSurfacePng(*surface, argv[2], error)) {
        std::cerr << error << "\n";
        return 1;
    }
    return 0;
}
