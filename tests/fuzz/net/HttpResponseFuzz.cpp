// Response heads as a connection delivers them, line by line (status lines of interim and
// redirect answers included), then their fields as the header block script reads.
#include "net/url/HttpHeaders.h"
#include "platform/host/cfnet/HttpResponseHead.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;
    platform::cfnet::HttpResponseHead head;
    while (text < end) {
        const char* newline = static_cast<const char*>(std::memchr(text, '\n', size_t(end - text)));
        const char* lineEnd = newline ? newline + 1 : end;
        head.takeLine(text, size_t(lineEnd - text));
        text = lineEnd;
    }
    std::string block;
    for (const auto& [name, value] : head.fields())
        block += name + ": " + value + "\n";
    for (int mode : {net::HttpHeaders::lines, net::HttpHeaders::contentType, net::HttpHeaders::skipFirstLine}) {
        net::HttpHeaders headers(block.c_str(), mode);
        for (const player::SkellanString& name : headers.names()) {
            player::SkellanString value;
            headers.getValue(name.text() ? name.text() : "", value);
        }
        player::SkellanString location;
        headers.getValue("Location", location);
        headers.isSimple();
    }
    return 0;
}
