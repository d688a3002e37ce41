#include "tools/moviewriter/MovieScript.h"

#include <cstdio>
#include <fstream>
#include <sstream>

// moviewriter DESCRIPTION OUTPUT: writes the movie that the description file sets out.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: moviewriter DESCRIPTION OUTPUT\n");
        return 2;
    }
    std::ifstream input(argv[1]);
    if (!input) {
        std::fprintf(stderr, "moviewriter: cannot open %s\n", argv[1]);
        return 1;
    }
    std::stringstream text;
    text << input.rdbuf();
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    if (!tools::MovieScript::parse(text.str(), writer, compression, error)) {
        std::fprintf(stderr, "moviewriter: %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    if (!writer.writeFile(argv[2], compression)) {
        std::fprintf(stderr, "moviewriter: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
