#pragma once

#include "text/device/ECharFormat.h"
#include "text/field/EParaFormat.h"

#include <string>
#include <string_view>
#include <vector>

namespace text {

class RichEdit;
struct ImageTag;

// Reads HTML text into a field: p, br, li, font, b, i, u, a, textformat, span (with the style
// sheet's lookup by tag and by class) and img (handed to the field's image host), the five named
// entities, &nbsp; and numeric ones. Unknown tags are skipped, unterminated markup ends the text,
// and nothing in the input can make it fail.
class HtmlTextReader
{
public:
    explicit HtmlTextReader(RichEdit& field);
    void read(std::u16string_view html);

private:
    struct Frame
    {
        std::string tag;
        ECharFormat charFormat;
        EParaFormat paraFormat;
    };
    struct Attribute
    {
        std::string name;
        std::u16string value;
    };

    static ImageTag imageTagOf(const std::vector<Attribute>& attributes);
    void openTag(const std::string& tag, const std::vector<Attribute>& attributes);
    void closeTag(const std::string& tag);
    void startParagraph();
    void emitBreak();
    void emit(std::u16string_view text);
    void applyStyle(std::string_view name, Frame& frame) const;
    std::u16string decodeEntities(std::u16string_view text) const;
    static size_t parseTag(std::u16string_view html, size_t at, std::string& tag, bool& closing,
                           std::vector<Attribute>& attributes);

    RichEdit& field_;
    std::vector<Frame> frames_;
    bool pendingBreak_ = false;
};

} // namespace text
