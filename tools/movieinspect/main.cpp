#include "tools/movieinspect/MovieInspector.h"

#include <cstdio>
#include <vector>

// movieinspect MOVIE: prints the movie's header, tags, dictionary, frame labels and scenes.
// Exit code 2 for a file that cannot be read or is not a whole movie.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: movieinspect MOVIE\n");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "rb");
    std::vector<uint8_t> movie;
    bool readable = file != nullptr;
    if (file) {
        uint8_t chunk[65536];
        size_t count;
        while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            movie.insert(movie.end(), chunk, chunk + count);
        readable = !std::ferror(file);
        std::fclose(file);
    }
    if (!readable) {
        std::fprintf(stderr, "movieinspect: %s: cannot read the file\n", argv[1]);
        return 2;
    }
    std::string report;
    const bool ok = tools::MovieInspector::inspect(movie, report);
    std::fputs(report.c_str(), stdout);
    if (!ok) {
        const size_t error = report.rfind("error: ");
        std::fprintf(stderr, "movieinspect: %s: %s", argv[1], error == std::string::npos ? "the movie is not whole\n"
                                                                                          : report.c_str() + error + 7);
    }
    return ok ? 0 : 2;
}
