#include "platform/host/uikit/WebView.h"

#include "platform/host/cfnet/HttpStream.h"
#include "platform/host/cfnet/ServerTrustProbe.h"
#include "platform/host/core/Utf8.h"
#include "platform/host/foundation/RunLoop.h"
#include "platform/host/foundation/Timer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace platform::ui {

namespace {

constexpr int32_t kMaxRedirects = 16;
constexpr int32_t kTooManyRedirects = -1007;
constexpr int32_t kFileDoesNotExist = -1100;
constexpr int32_t kDataLengthExceedsMaximum = -1103;

std::string lowerCase(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The scheme of an absolute URL, lower case; empty for a relative reference.
std::string schemeOf(const std::string& url)
{
    const size_t colon = url.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
        return {};
    for (size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return {};
    }
    return lowerCase(url.substr(0, colon));
}

std::string withoutFragment(const std::string& url)
{
    return url.substr(0, url.find('#'));
}


std::string mimeTypeOfPath(const std::string& path)
{
    const std::string name = lowerCase(path);
    const auto endsWith = [&](const char* suffix) {
        const std::string s(suffix);
        return name.size() >= s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0;
    };
    if (endsWith(".html") || endsWith(".htm"))
        return "text/html";
    if (endsWith(".xhtml"))
        return "application/xhtml+xml";
    if (endsWith(".txt"))
        return "text/plain";
    return "application/octet-stream";
}

// A data: URL's bytes and type; false when it has no comma.
bool decodeDataUrl(const std::string& url, std::string& bytes, std::string& mimeType)
{
    const size_t comma = url.find(',');
    if (comma == std::string::npos)
        return false;
    std::string header = url.substr(5, comma - 5);
    const bool base64 = lowerCase(header).size() >= 7 && lowerCase(header).compare(header.size() - 7, 7, ";base64") == 0;
    if (base64)
        header.resize(header.size() - 7);
    mimeType = lowerCase(header.substr(0, header.find(';')));
    if (mimeType.empty())
        mimeType = "text/plain";
    const std::string payload = percentDecoded(std::string_view(url).substr(comma + 1));
    if (!base64) {
        bytes = payload;
        return true;
    }
    static const std::string kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    uint32_t bits = 0;
    int32_t count = 0;
    for (char c : payload) {
        const size_t value = kAlphabet.find(c);
        if (value == std::string::npos)
            continue;
        bits = (bits << 6) | uint32_t(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += char((bits >> count) & 0xFF);
        }
    }
    return true;
}

// UTF-16 bytes after their byte-order mark, as UTF-8.
std::string fromUtf16(const std::string& bytes)
{
    const bool little = static_cast<uint8_t>(bytes[0]) == 0xFF;
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<uint8_t>(bytes[i]), second = static_cast<uint8_t>(bytes[i + 1]);
        units += little ? char16_t(first | second << 8) : char16_t(second | first << 8);
    }
    return host::utf16ToUtf8(units);
}

bool isHtml(const std::string& mimeType)
{
    return mimeType == "text/html" || mimeType == "application/xhtml+xml";
}

std::string hostOf(const std::string& url)
{
    const size_t start = url.find("://");
    if (start == std::string::npos)
        return {};
    std::string host = url.substr(start + 3);
    host = host.substr(0, host.find_first_of("/?#"));
    if (const size_t at = host.rfind('@'); at != std::string::npos)
        host.erase(0, at + 1);
    return host.substr(0, host.find(':'));
}

std::string pretending(const std::string& host)
{
    return " You might be connecting to a server that is pretending to be \u201C" + host + "\u201D which could put your confidential information at risk.";
}

} // namespace

std::string resolveWebReference(const std::string& base, const std::string& reference)
{
    if (!schemeOf(reference).empty() || base.empty())
        return reference;
    if (!reference.empty() && reference[0] == '#')
        return withoutFragment(base) + reference;
    CURLU* url = curl_url();
    std::string out = reference;
    char* text = nullptr;
    if (curl_url_set(url, CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
        && curl_url_set(url, CURLUPART_URL, reference.c_str(), CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK
        && curl_url_get(url, CURLUPART_URL, &text, 0) == CURLUE_OK)
        out = text;
    curl_free(text);
    curl_url_cleanup(url);
    return out;
}

std::string percentDecoded(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += char(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string urlErrorDescription(int32_t code, const std::string& host)
{
    switch (code) {
    case cfnet::kHttpCancelled:
        return "cancelled";
    case cfnet::kHttpBadUrl:
        return "bad URL";
    case cfnet::kHttpTimedOut:
        return "The request timed out.";
    case cfnet::kHttpUnsupportedUrl:
        return "unsupported URL";
    case cfnet::kHttpCannotFindHost:
        return "A server with the specified hostname could not be found.";
    case cfnet::kHttpCannotConnect:
        return "Could not connect to the server.";
    case cfnet::kHttpConnectionLost:
        return "The network connection was lost.";
    case kTooManyRedirects:
        return "too many HTTP redirects";
    case kFileDoesNotExist:
        return "The requested URL was not found on this server.";
    case kDataLengthExceedsMaximum:
        return "resource exceeds maximum size";
    case cfnet::kHttpCertificateBadDate:
        return "The certificate for this server has expired." + pretending(host);
    case cfnet::kHttpCertificateUntrusted:
        return "The certificate for this server is invalid." + pretending(host);
    case cfnet::kHttpCertificateUnknownRoot:
        return "The certificate for this server was signed by an unknown certifying authority." + pretending(host);
    case cfnet::kHttpCertificateNotYetValid:
        return "The certificate for this server is not yet valid." + pretending(host);
    case cfnet::kHttpSecureConnectionFailed:
        return "An SSL error has occurred and a secure connection to the server cannot be made.";
    default:
        return "The operation couldn\u2019t be completed. (NSURLErrorDomain error " + std::to_string(code) + ".)";
    }
}

struct WebView::Load
{
    std::string url;
    NavigationType type = NavigationType::other;
    // A load of given bytes (a string or data load), not fetched.
    bool given = false;
    std::string bytes;
    std::string mimeType;
    std::unique_ptr<cfnet::HttpStream> stream;
    int32_t redirects = 0;
    size_t historyTarget = 0;
};

namespace {

// Every web view, in the order they were made (main thread only).
std::vector<WebView*>& liveViews()
{
    static std::vector<WebView*> views;
    return views;
}

} // namespace

WebView::WebView(const cg::Rect& frame) : View(frame)
{
    liveViews().push_back(this);
}

WebView::~WebView()
{
    std::vector<WebView*>& views = liveViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    delegate_ = nullptr;
    cancelCurrent();
}

bool WebView::followLinkOfShownView(size_t n)
{
    const std::vector<WebView*>& views = liveViews();
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if (!(*it)->isHidden() && (*it)->window())
            return (*it)->followLink(n);
    return false;
}

bool WebView::isLoading() const
{
    return current_ != nullptr;
}

bool WebView::canGoBack() const
{
    return !history_.empty() && historyIndex_ > 0;
}

bool WebView::canGoForward() const
{
    return !history_.empty() && historyIndex_ + 1 < history_.size();
}

void WebView::loadRequest(const std::string& url)
{
    navigate(url, NavigationType::other);
}

void WebView::loadHTMLString(const std::string& html, const std::string& baseUrl)
{
    loadData(html, "text/html", "utf-8", baseUrl);
}

void WebView::loadData(const std::string& bytes, const std::string& mimeType, const std::string&, const std::string& baseUrl)
{
    auto load = std::make_shared<Load>();
    load->url = baseUrl.empty() ? "about:blank" : baseUrl;
    load->given = true;
    const bool utf16 = bytes.size() >= 2
                       && ((static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE)
                           || (static_cast<uint8_t>(bytes[0]) == 0xFE && static_cast<uint8_t>(bytes[1]) == 0xFF));
    load->bytes = utf16 ? fromUtf16(bytes) : bytes;
    load->mimeType = lowerCase(mimeType);
    if (delegate_ && !delegate_->shouldStartLoad(*this, load->url, NavigationType::other))
        return;
    cancelCurrent();
    begin(NavigationType::other, std::move(load));
}

bool WebView::navigate(const std::string& url, NavigationType type)
{
    if (delegate_ && !delegate_->shouldStartLoad(*this, url, type))
        return false;
    // Within the page shown, only the fragment moves: nothing is loaded.
    if ((type == NavigationType::linkClicked || type == NavigationType::other) && !committedUrl_.empty() && url.find('#') != std::string::npos
        && withoutFragment(url) == withoutFragment(committedUrl_)) {
        committedUrl_ = url;
        if (!history_.empty())
            history_[historyIndex_].url = url;
        return true;
    }
    cancelCurrent();
    auto load = std::make_shared<Load>();
    load->url = url;
    begin(type, std::move(load));
    return true;
}

void WebView::begin(NavigationType type, std::shared_ptr<Load> load)
{
    load->type = type;
    refresh_.reset();
    current_ = load;
    std::weak_ptr<Load> weak = load;
    ns::RunLoop::main().perform(
        [this, weak] {
            std::shared_ptr<Load> started = weak.lock();
            if (!started || started != current_)
                return;
            if (delegate_)
                delegate_->didStartLoad(*this);
            if (started == current_)
                fetch(started);
        },
        {ns::RunLoop::kCommonModes});
}

void WebView::fetch(const std::shared_ptr<Load>& load)
{
    if (load->given) {
        commit(load);
        return;
    }
    const std::string scheme = schemeOf(load->url);
    if (scheme == "about") {
        load->mimeType = "text/html";
        commit(load);
        return;
    }
    if (scheme == "data") {
        if (!decodeDataUrl(load->url, load->bytes, load->mimeType)) {
            fail(load, kUrlErrorDomain, cfnet::kHttpBadUrl);
            return;
        }
        commit(load);
        return;
    }
    if (scheme == "file") {
        std::string path = load->url.substr(5);
        if (path.rfind("//", 0) == 0)
            path = path.substr(path.find('/', 2) == std::string::npos ? path.size() : path.find('/', 2));
        path = percentDecoded(withoutFragment(path.substr(0, path.find('?'))));
        std::ifstream file(path, std::ios::binary);
        if (!file) {
            fail(load, kUrlErrorDomain, kFileDoesNotExist);
            return;
        }
        std::error_code error;
        if (std::filesystem::file_size(path, error) > WebView::kMaxPageBytes && !error) {
            fail(load, kUrlErrorDomain, kDataLengthExceedsMaximum);
            return;
        }
        load->bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        load->mimeType = mimeTypeOfPath(path);
        commit(load);
        return;
    }
    if (scheme != "http" && scheme != "https") {
        fail(load, kWebKitErrorDomain, kCannotShowUrl);
        return;
    }
    cfnet::HttpMessage message;
    message.url = load->url;
    std::string host;
    uint16_t port = 0;
    if (cfnet::splitHttpsUrl(load->url, host, port))
        if (const auto trusted = trustedKeys_.find(host); trusted != trustedKeys_.end())
            message.pinnedPublicKey = trusted->second;
    load->stream = std::make_unique<cfnet::HttpStream>(std::move(message));
    cfnet::HttpStream* stream = load->stream.get();
    std::weak_ptr<Load> weak = load;
    stream->setClient(
        [this, weak, stream](cfnet::HttpStream::Event event) {
            std::shared_ptr<Load> reading = weak.lock();
            if (!reading || reading != current_ || reading->stream.get() != stream)
                return;
            if (event == cfnet::HttpStream::openCompletedEvent) {
                const int32_t status = stream->responseStatus();
                if (status >= 300 && status < 400) {
                    for (const auto& [name, value] : stream->responseFields())
                        if (lowerCase(name) == "location") {
                            redirect(reading, resolveWebReference(reading->url, value));
                            return;
                        }
                }
                for (const auto& [name, value] : stream->responseFields())
                    if (lowerCase(name) == "content-type") {
                        std::string type = lowerCase(value.substr(0, value.find(';')));
                        while (!type.empty() && type.back() == ' ')
                            type.pop_back();
                        reading->mimeType = type;
                    }
                return;
            }
            if (event == cfnet::HttpStream::bytesAvailableEvent) {
                std::string chunk(cfnet::HttpStream::kChunkBytes, '\0');
                for (int64_t count; (count = stream->read(reinterpret_cast<uint8_t*>(chunk.data()), chunk.size())) > 0;) {
                    if (reading->bytes.size() + size_t(count) > kMaxPageBytes) {
                        fail(reading, kUrlErrorDomain, kDataLengthExceedsMaximum);
                        return;
                    }
                    reading->bytes.append(chunk.data(), size_t(count));
                }
                return;
            }
            if (event == cfnet::HttpStream::errorEvent) {
                fail(reading, kUrlErrorDomain, stream->errorCode());
                return;
            }
            if (event == cfnet::HttpStream::endEvent) {
                if (reading->mimeType.empty())
                    reading->mimeType = "text/html";
                commit(reading);
            }
        },
        ns::RunLoop::main(), {ns::RunLoop::kCommonModes});
    if (!stream->open())
        fail(load, kUrlErrorDomain, stream->errorCode());
}

void WebView::redirect(const std::shared_ptr<Load>& load, const std::string& location)
{
    load->stream->close();
    if (++load->redirects > kMaxRedirects) {
        fail(load, kUrlErrorDomain, kTooManyRedirects);
        return;
    }
    if (delegate_ && !delegate_->shouldStartLoad(*this, location, NavigationType::other)) {
        if (load == current_)
            fail(load, kWebKitErrorDomain, kFrameLoadInterrupted);
        return;
    }
    if (load != current_)
        return;
    load->url = location;
    load->bytes.clear();
    load->mimeType.clear();
    fetch(load);
}

void WebView::commit(const std::shared_ptr<Load>& load)
{
    if (load->stream)
        load->stream->close();
    current_.reset();
    committedUrl_ = load->url;
    pageMimeType_ = load->mimeType;
    pageText_ = std::move(load->bytes);
    page_ = isHtml(pageMimeType_) ? scanWebPage(pageText_) : WebPageScan();
    if (load->type == NavigationType::backForward && load->historyTarget < history_.size()) {
        historyIndex_ = load->historyTarget;
        history_[historyIndex_].url = committedUrl_;
    } else if (history_.empty() || history_[historyIndex_].url != committedUrl_) {
        if (!history_.empty())
            history_.resize(historyIndex_ + 1);
        history_.push_back({committedUrl_, std::string()});
        historyIndex_ = history_.size() - 1;
    }
    history_[historyIndex_].title = page_.title;
    if (page_.refreshSeconds >= 0) {
        const std::string target = page_.refreshUrl.empty() ? committedUrl_ : resolveWebReference(committedUrl_, page_.refreshUrl);
        std::shared_ptr<ns::Timer> timer = ns::Timer::scheduled(page_.refreshSeconds, false, [this, target](ns::Timer&) {
            refresh_.reset();
            navigate(target, target == committedUrl_ ? NavigationType::reload : NavigationType::other);
        });
        refresh_ = std::shared_ptr<void>(nullptr, [timer](void*) { timer->invalidate(); });
    }
    if (delegate_)
        delegate_->didFinishLoad(*this);
}

bool WebView::panelLines(std::string& title, std::string& detail) const
{
    title = page_.title;
    detail = committedUrl_;
    return true;
}

void WebView::fail(const std::shared_ptr<Load>& load, const char* domain, int32_t code)
{
    if (load->stream)
        load->stream->close();
    if (load == current_)
        current_.reset();
    if (delegate_)
        delegate_->didFailLoad(*this, {domain, code, code == kFrameLoadInterrupted && domain == std::string(kWebKitErrorDomain)
                                                         ? "Frame load interrupted"
                                                         : code == kCannotShowUrl && domain == std::string(kWebKitErrorDomain)
                                                               ? "The URL can\u2019t be shown"
                                                               : urlErrorDescription(code, hostOf(load->url)),
                                       load->url});
}

void WebView::cancelCurrent()
{
    refresh_.reset();
    if (std::shared_ptr<Load> cancelled = std::move(current_))
        fail(cancelled, kUrlErrorDomain, cfnet::kHttpCancelled);
}

void WebView::stopLoading()
{
    cancelCurrent();
}

void WebView::reload()
{
    if (!committedUrl_.empty())
        navigate(committedUrl_, NavigationType::reload);
}

void WebView::goBack()
{
    if (canGoBack())
        moveInHistory(historyIndex_ - 1);
}

void WebView::goForward()
{
    if (canGoForward())
        moveInHistory(historyIndex_ + 1);
}

void WebView::moveInHistory(size_t target)
{
    if (delegate_ && !delegate_->shouldStartLoad(*this, history_[target].url, NavigationType::backForward))
        return;
    cancelCurrent();
    auto load = std::make_shared<Load>();
    load->url = history_[target].url;
    load->historyTarget = target;
    begin(NavigationType::backForward, std::move(load));
}

std::string WebView::stringByEvaluatingJavaScriptFromString(const std::string& script)
{
    if (script == "document.title")
        return page_.title;
    scripts_.push_back(script);
    return {};
}

bool WebView::followLink(size_t n)
{
    if (n >= page_.links.size())
        return false;
    navigate(resolveWebReference(page_.base.empty() ? committedUrl_ : resolveWebReference(committedUrl_, page_.base), page_.links[n]),
             NavigationType::linkClicked);
    return true;
}

} // namespace platform::ui
