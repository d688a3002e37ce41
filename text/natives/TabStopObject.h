#pragma once

#include <cstdint>
#include <string>

namespace text {

class TextScriptHost;

// A script TabStop: alignment code 0 "start", 1 "center", 2 "end", 3 "decimal", a position in
// pixels and the decimal alignment token.
class TabStopObject
{
public:
    uint32_t alignment() const { return alignment_; }
    // Null for a code above 3.
    const char* alignmentName() const;
    // TypeError 2007 for null, ArgumentError 2008 for anything but the four names.
    void setAlignment(const char* name, TextScriptHost& host);
    double position() const { return position_; }
    // ArgumentError 2004 below 0; NaN is kept.
    void setPosition(double value, TextScriptHost& host);
    const std::u16string& decimalAlignmentToken() const { return token_; }
    // TypeError 2007 for null.
    void setDecimalAlignmentToken(const char16_t* token, TextScriptHost& host);

private:
    uint32_t alignment_ = 0;
    double position_ = 0;
    std::u16string token_;
};

} // namespace text
