// Group specifier texts from any bytes: reading never reads past the text, and a text that reads
// keeps a specifier proper that is a prefix of it and reads again to the same group.

#include "net/rtmfp/groups/RtmfpGroupSpecifier.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text = "G:" + std::string(reinterpret_cast<const char*>(data), size);
    net::RtmfpGroupSpecifier spec;
    int mode = net::groupspecMode(text);
    if (!spec.read(text))
        return 0;
    if (!mode || text.compare(0, spec.proper.size(), spec.proper) != 0)
        std::abort();
    for (const std::vector<uint8_t>& record : spec.multicastAddresses) {
        net::RtmfpMulticastAddress address;
        if (!address.decode(record.data(), record.size()))
            std::abort();
    }
    net::RtmfpGroupSpecifier proper;
    if (!proper.read(spec.proper) || proper.groupIdText() != spec.groupIdText())
        std::abort();
    (void)spec.mayPublish();
    (void)spec.mayPost();
    return 0;
}
