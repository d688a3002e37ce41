#pragma once

#include <string>

namespace text {

class ECharFormat;
class EParaFormat;
class RichEdit;

// Writes a field's text as HTML text: each paragraph as P (or LI for bullets) inside TEXTFORMAT
// when its margins, indents, leading or tab stops are set, each run as FONT with A, B, I and U.
class HtmlTextWriter
{
public:
    explicit HtmlTextWriter(const RichEdit& field) : field_(field) {}
    std::string write() const;

private:
    void writeParagraph(std::string& out, int32_t begin, int32_t end) const;
    void writeRun(std::string& out, const ECharFormat& format, int32_t begin, int32_t end) const;

    const RichEdit& field_;
};

} // namespace text
