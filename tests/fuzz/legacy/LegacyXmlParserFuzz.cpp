// The legacy XML tokenizer and tree builder on arbitrary text: parsing must end in a status
// code, and every tree, complete or not, must write, clone and read back without faults.

#include <cstddef>
#include <cstdint>
#include <string>

#include "legacy/LegacyContext.h"
#include "legacy/LegacyXmlDocument.h"
#include "legacy/StringRep16.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1 || size > (1 << 20))
        return 0;
    // The first byte picks the content version and ignoreWhite.
    int version = 5 + data[0] % 5;
    legacy::LegacyContext context(version);
    std::u16string source = legacy::StringRep16::decode(
        std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), version);
    legacy::LegacyXmlDocument* document = legacy::LegacyXmlDocument::create(context, {}, context.newObject());
    document->setIgnoreWhite(data[0] & 0x80);
    document->parse(source);
    if (document->status() > 0 || document->status() < -10)
        __builtin_trap();
    std::u16string written;
    document->writeTo(written);
    legacy::LegacyXmlDocument* again = legacy::LegacyXmlDocument::create(context, written, nullptr);
    std::u16string value;
    for (legacy::LegacyXmlNode* node = again->firstChild(); node; node = node->nextSibling())
        node->nodeValue(value);
    if (document->hasChildren())
        document->children().front()->cloneNode(true);
    return 0;
}
