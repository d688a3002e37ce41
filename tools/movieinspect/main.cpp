#include "tools/movieinspect/MovieInspector.h"

#include <cstdio>
#include <fstream>
#include <iterator>

// movieinspect MOVIE: prints the movie's header, tags, dictionary, frame labels and scenes.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: movieinspect MOVIE\n");
        return 2;
    }
    std::ifstream input(argv[1], std::ios::binary);
    if (!input) {
        std::fprintf(stderr, "movieinspect: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> movie((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    std::string report;
    const bool ok = tools::MovieInspector::inspect(movie, report);
    std::fputs(report.c_str(), stdout);
    return ok ? 0 : 1;
}
