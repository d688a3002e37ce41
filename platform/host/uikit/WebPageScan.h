#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// What a web view needs of a page, found by a tolerant scan of its HTML: malformed markup loses
// at most the element it breaks, never the rest.
struct WebPageScan
{
    // The first <title>'s text, entities decoded and white space collapsed.
    std::string title;
    // The first <base href>, as written.
    std::string base;
    // Every <a href> and <area href>, in document order, entities decoded.
    std::vector<std::string> links;
    // The src of every <frame> and <iframe>.
    std::vector<std::string> frames;
    // <meta http-equiv="refresh" content="N; url=U">: refreshSeconds < 0 when the page has none;
    // an empty refreshUrl reloads the page itself.
    double refreshSeconds = -1;
    std::string refreshUrl;
};

WebPageScan scanWebPage(std::string_view html);

// The text with its character references (named: amp, lt, gt, quot, apos, nbsp; numeric) decoded
// to UTF-8; an unknown or unterminated reference stays as written.
std::string decodeHtmlEntities(std::string_view text);

} // namespace platform::ui
