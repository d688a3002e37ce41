// soltool dump FILE               prints a shared-object file
// soltool write FILE NAME [k=v]... writes one holding the properties (numbers, true, false, null, text)
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tools/soltool/SolFileText.h"

namespace {

int usage()
{
    std::fputs("usage: soltool dump FILE | soltool write FILE NAME [key=value]...\n", stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "dump") == 0) {
        std::FILE* input = std::fopen(argv[2], "rb");
        if (!input) {
            std::fprintf(stderr, "soltool: cannot open %s\n", argv[2]);
            return 1;
        }
        std::vector<std::uint8_t> bytes;
        std::uint8_t buffer[65536];
        for (std::size_t count; (count = std::fread(buffer, 1, sizeof buffer, input)) > 0;)
            bytes.insert(bytes.end(), buffer, buffer + count);
        std::fclose(input);
        std::fputs(soltool::describeSharedObjectFile(bytes).c_str(), stdout);
        return 0;
    }
    if (argc >= 4 && std::strcmp(argv[1], "write") == 0) {
        std::vector<std::pair<std::string, std::string>> properties;
        for (int i = 4; i < argc; ++i) {
            const char* equals = std::strchr(argv[i], '=');
            if (!equals)
                return usage();
            properties.emplace_back(std::string(argv[i], std::size_t(equals - argv[i])), std::string(equals + 1));
        }
        std::vector<std::uint8_t> bytes = soltool::makeSharedObjectFile(argv[3], properties);
        std::FILE* output = std::fopen(argv[2], "wb");
        if (!output || std::fwrite(bytes.data(), 1, bytes.size(), output) != bytes.size() || std::fclose(output) != 0) {
            std::fprintf(stderr, "soltool: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    return usage();
}
