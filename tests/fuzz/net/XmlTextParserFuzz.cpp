// The 8-bit and 16-bit XML text parsers over the same Latin-1 text must give the same kinds,
// flags, attribute counts and result codes.

#include "net/text/XmlTextParser.h"
#include "net/text/XmlTextParser16.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    int version = 5 + data[0] % 4;
    bool ignoreWhite = data[0] & 0x10;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
    std::u16string wide(text.begin(), text.end());
    for (size_t i = 0; i < text.size(); ++i)
        wide[i] = char16_t(uint8_t(text[i]));

    net::XmlTextParser narrow;
    narrow.init(text, version, false, false, ignoreWhite);
    net::XmlTextParser16 broad;
    broad.init(wide, version, false, ignoreWhite);
    net::XmlTextNode node;
    net::XmlTextNode16 node16;
    for (;;) {
        int result = narrow.next(node);
        int result16 = broad.next(node16);
        if (result != result16)
            std::abort();
        if (result != 0)
            return 0;
        if (node.kind != node16.kind || node.empty != node16.empty || node.attributes.size() != node16.attributes.size())
            std::abort();
    }
}
