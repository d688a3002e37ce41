// id3dump file.mp3: prints the file's ID3 tags as the player reads them.
#include "tools/id3dump/Id3Dump.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: id3dump file.mp3\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "id3dump: cannot open %s\n", argv[1]);
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::fputs(id3dump::dumpId3(bytes.data(), std::int64_t(bytes.size())).c_str(), stdout);
    return 0;
}
