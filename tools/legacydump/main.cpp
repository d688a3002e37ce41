// legacy_dump [--version N] [file]: prints the AMF0 values of a file (or standard input) as the
// legacy object model holds them: words, slots and attributes.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/legacydump/LegacyModelDump.h"

int main(int argc, char** argv)
{
    int version = 10;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0 && i + 1 < argc)
            version = std::atoi(argv[++i]);
        else
            path = argv[i];
    }
    std::FILE* input = path ? std::fopen(path, "rb") : stdin;
    if (!input) {
        std::fprintf(stderr, "legacy_dump: cannot open %s\n", path);
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, input)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + count);
    if (path)
        std::fclose(input);
    std::fputs(legacydump::dumpLegacyValues(bytes.data(), bytes.size(), version).c_str(), stdout);
    return 0;
}
