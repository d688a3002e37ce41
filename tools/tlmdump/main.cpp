// tlmdump capture.bin: the records of a telemetry stream as the runtime sent it, one per line.

#include "tools/tlmdump/TelemetryDump.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: tlmdump capture.bin\n");
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "tlmdump: cannot read %s\n", argv[1]);
        return 1;
    }
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bool complete = false;
    std::fputs(tlmdump::dumpStream(bytes, &complete).c_str(), stdout);
    if (!complete) {
        std::fprintf(stderr, "tlmdump: the stream breaks off before its end\n");
        return 1;
    }
    return 0;
}
