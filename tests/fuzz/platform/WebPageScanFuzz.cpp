// A page as the web view reads it: the first line is the URL it came from (or a Location header's
// value), the rest the page. The page is scanned, and every reference it holds is resolved
// against that URL and decoded as a navigation would.
#include "platform/host/uikit/WebPageScan.h"
#include "platform/host/uikit/WebView.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t newline = input.find('\n');
    const std::string base(input.substr(0, newline == std::string_view::npos ? input.size() : newline));
    const std::string_view html = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);
    const platform::ui::WebPageScan page = platform::ui::scanWebPage(html);
    const std::string pageBase = page.base.empty() ? base : platform::ui::resolveWebReference(base, page.base);
    for (const std::string& link : page.links)
        platform::ui::percentDecoded(platform::ui::resolveWebReference(pageBase, link));
    for (const std::string& frame : page.frames)
        platform::ui::resolveWebReference(pageBase, frame);
    if (page.refreshSeconds >= 0)
        platform::ui::resolveWebReference(base, page.refreshUrl);
    platform::ui::resolveWebReference(base, base);
    return 0;
}
