#include "tools/amfdump/AmfToolMain.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace amfdump {

int runAmfTool(const char* toolName, int argc, char** argv, AmfBytesPrinter print)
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
        std::fprintf(stderr, "%s: cannot open %s\n", toolName, path);
        return 1;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, input)) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + count);
    const bool failed = std::ferror(input);
    if (path)
        std::fclose(input);
    if (failed) {
        std::fprintf(stderr, "%s: cannot read %s\n", toolName, path ? path : "standard input");
        return 1;
    }
    std::fputs(print(bytes.data(), bytes.size(), version).c_str(), stdout);
    return 0;
}

}  // namespace amfdump
