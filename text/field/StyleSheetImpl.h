#pragma once

#include <string_view>

namespace text {

class ECharFormat;
class EParaFormat;

// The style sheet of a text field, implemented by the script StyleSheet's holder: HTML text is
// formatted through its lookup by tag name and by class name (".name").
class StyleSheetImpl
{
public:
    virtual ~StyleSheetImpl() = default;
    // Applies the style called name to the formats; false when the sheet has no such style.
    virtual bool lookup(std::string_view name, ECharFormat& charFormat, EParaFormat& paraFormat) const = 0;
};

} // namespace text
