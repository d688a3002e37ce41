#pragma once

#include <cstdint>
#include <string>

namespace player {

// Receives the decoded name=value pairs of URL-encoded variables, and is told of texts that
// carry a click tag.
class UrlVariableSink
{
public:
    virtual ~UrlVariableSink() = default;
    virtual void setVariable(const std::string& name, const std::string& value) = 0;
    virtual void clickTagSeen(const char*) {}
};

namespace urlDecoding {
// Keep "%", "&", "+" and "=" escaped (and "+" unchanged).
constexpr uint32_t kKeepReserved = 1;
// Gather consecutive escapes into one UTF-8 sequence.
constexpr uint32_t kGatherSequences = 2;
// Keep "%00" as written whatever the content version.
constexpr uint32_t kKeepNul = 4;
// A "#" ends the text.
constexpr uint32_t kStopAtFragment = 8;
// "useCodepage=true" may switch code-page decoding on even without a "%" in the text.
constexpr uint32_t kAllowCodepageSwitch = 16;
} // namespace urlDecoding

// Decodes one character (or escape, or UTF-8 sequence) at text into out and returns the position
// after it. Output bytes are those of the content's encoding.
const char* decodeUrlCharacter(const char* text, std::string& out, int32_t contentVersion, bool useCodepage,
                               uint32_t flags);

// Splits text at "&" into name=value pairs, decodes both and hands them over as UTF-8; pairs with
// an empty name are skipped.
void decodeUrlVariables(UrlVariableSink& sink, const char* text, bool useCodepage, int32_t contentVersion,
                        uint32_t flags);

// The %-escapes of text decoded one byte each, everything else kept as it stands. For content of
// version 6 and later in code-page mode each decoded byte is a code-page character, given as UTF-8.
std::string decodeUrlEscape(const char* text, int32_t contentVersion, bool useCodepage);

// Percent-encodes every byte except ASCII letters, digits and the characters of alsoKept.
std::string percentEncoded(const std::string& bytes, const char* alsoKept = "");

} // namespace player
