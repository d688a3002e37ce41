#pragma once

#include "platform/host/uikit/View.h"
#include "platform/host/uikit/WebPageScan.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::ui {

// UIWebView without a browser engine: it loads http and https over the host's HTTP streams (TLS
// verified), file: and data: itself, scans each page for what a view answers (title, links,
// refresh, frames) and keeps the history, and tells its delegate in UIKit's order: should-start
// (synchronously, for every navigation and redirect), did-start, then did-finish or did-fail.
// Pages are not laid out; scripts are not run.
class WebView : public View
{
public:
    enum class NavigationType : int32_t { linkClicked = 0, formSubmitted = 1, backForward = 2, reload = 3, formResubmitted = 4, other = 5 };

    static constexpr const char* kUrlErrorDomain = "NSURLErrorDomain";
    static constexpr const char* kWebKitErrorDomain = "WebKitErrorDomain";
    // WebKitErrorDomain codes.
    static constexpr int32_t kCannotShowUrl = 101;
    static constexpr int32_t kFrameLoadInterrupted = 102;
    // A page is kept whole to be scanned and shown: a longer one fails its load with
    // NSURLErrorDataLengthExceedsMaximum rather than growing the process without bound.
    static constexpr size_t kMaxPageBytes = 16 << 20;

    struct LoadError
    {
        std::string domain;
        int32_t code = 0;
        std::string localizedDescription;
        // NSURLErrorFailingURLStringErrorKey.
        std::string failingUrl;
    };

    class Delegate
    {
    public:
        virtual bool shouldStartLoad(WebView&, const std::string&, NavigationType) { return true; }
        virtual void didStartLoad(WebView&) {}
        virtual void didFinishLoad(WebView&) {}
        virtual void didFailLoad(WebView&, const LoadError&) {}

    protected:
        ~Delegate() = default;
    };

    explicit WebView(const cg::Rect& frame);
    ~WebView() override;

    // Not owned; null tells nobody.
    void setDelegate(Delegate* delegate) { delegate_ = delegate; }
    Delegate* delegate() const { return delegate_; }

    void loadRequest(const std::string& url);
    void loadHTMLString(const std::string& html, const std::string& baseUrl);
    // The bytes as the MIME type; a UTF-16 byte-order mark decides the encoding over the name.
    void loadData(const std::string& bytes, const std::string& mimeType, const std::string& encodingName, const std::string& baseUrl);
    // The load on its way fails with -999 (cancelled).
    void stopLoading();
    void reload();
    void goBack();
    void goForward();
    bool canGoBack() const;
    bool canGoForward() const;
    bool isLoading() const;

    // The absolute URL of the page shown (the last committed load); empty before any.
    const std::string& requestUrl() const { return committedUrl_; }
    // "document.title" answers the page's title; every other script answers the empty string
    // and is only kept.
    std::string stringByEvaluatingJavaScriptFromString(const std::string& script);
    const std::vector<std::string>& evaluatedScripts() const { return scripts_; }
    const WebPageScan& page() const { return page_; }
    const std::string& pageText() const { return pageText_; }
    const std::string& pageMimeType() const { return pageMimeType_; }
    // A tap on the page's link n, as a user's; false when the page has no such link.
    bool followLink(size_t n);
    // followLink on the web view made last of those in a window's view tree and not hidden;
    // false when there is none.
    static bool followLinkOfShownView(size_t n);

    // Loads from the https host accept its server by this key alone from now on (a pin as
    // cfnet::HttpMessage::pinnedPublicKey takes it), the user having chosen to trust it; one key
    // per host, the last given.
    void trustPublicKey(const std::string& host, const std::string& pin) { trustedKeys_[host] = pin; }

    // The page's title over its URL.
    bool panelLines(std::string& title, std::string& detail) const override;

    bool scalesPageToFit = false;
    uint32_t dataDetectorTypes = 0;

    struct Load;

private:
    struct Entry
    {
        std::string url;
        std::string title;
    };

    // Asks the delegate, then starts: false when the delegate refused.
    bool navigate(const std::string& url, NavigationType type);
    void begin(NavigationType type, std::shared_ptr<Load> load);
    void fetch(const std::shared_ptr<Load>& load);
    void redirect(const std::shared_ptr<Load>& load, const std::string& location);
    void moveInHistory(size_t target);
    void commit(const std::shared_ptr<Load>& load);
    void fail(const std::shared_ptr<Load>& load, const char* domain, int32_t code);
    void cancelCurrent();

    Delegate* delegate_ = nullptr;
    std::shared_ptr<Load> current_;
    std::string committedUrl_;
    std::string pageText_;
    std::string pageMimeType_;
    WebPageScan page_;
    std::vector<Entry> history_;
    size_t historyIndex_ = 0;
    std::vector<std::string> scripts_;
    std::shared_ptr<void> refresh_;
    std::map<std::string, std::string> trustedKeys_;
};

// A page's reference (link, Location header, refresh URL) resolved against the page's URL as RFC
// 3986 says (by libcurl for hierarchical bases); an absolute reference stands as it is.
std::string resolveWebReference(const std::string& base, const std::string& reference);

// The text with every %XX escape replaced by its byte.
std::string percentDecoded(std::string_view text);

// The URL-loading error's localized description, as the system words it for the code.
std::string urlErrorDescription(int32_t code, const std::string& host = std::string());

} // namespace platform::ui
