#include "tools/moviewriter/MovieScript.h"

#include <cstdio>
#include <string>

// moviewriter DESCRIPTION OUTPUT: writes the movie that the description file sets out; assets are
// found beside the description. Exit code 2 for a bad description (nothing is written), 1 when
// the output cannot be written.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: moviewriter DESCRIPTION OUTPUT\n");
        return 2;
    }
    const std::string path = argv[1];
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::string text;
    bool readable = file != nullptr;
    if (file) {
        char chunk[65536];
        size_t count;
        while ((count = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            text.append(chunk, count);
        readable = !std::ferror(file);
        std::fclose(file);
    }
    if (!readable) {
        std::fprintf(stderr, "moviewriter: %s: cannot read the description\n", path.c_str());
        return 2;
    }
    const size_t slash = path.find_last_of('/');
    const std::string directory = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    tools::MovieWriter writer;
    auto compression = tools::MovieWriter::Compression::None;
    std::string error;
    if (!tools::MovieScript::parse(text, writer, compression, error, path, directory)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    if (!writer.writeFile(argv[2], compression)) {
        std::fprintf(stderr, "moviewriter: cannot write %s\n", argv[2]);
        std::remove(argv[2]);
        return 1;
    }
    return 0;
}
