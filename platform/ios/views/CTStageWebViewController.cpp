#include "platform/ios/views/CTStageWebViewController.h"

#include "platform/host/core/Utf8.h"
#include "platform/host/cfnet/HttpStream.h"
#include "platform/host/core/Clock.h"
#include "platform/host/foundation/Bundle.h"
#include "platform/host/foundation/NotificationCenter.h"
#include "platform/host/uikit/Application.h"
#include "platform/host/uikit/TextControls.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStageViewController.h"
#include "platform/ios/shell/TarnyxBundle.h"
#include "platform/ios/views/PlatformWebViewIOS.h"

#include <idn2.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// Loadable schemes first (indexes 0 to 5).
constexpr const char* kSchemes[] = {"http", "https", "file", "data", "javascript", "about", "tel", "sms", "app", "app-storage"};
constexpr size_t kLongestSchemePrefix = 31;

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool isUrlCharacter(unsigned char c)
{
    return std::isalnum(c) || std::strchr("-._~:/?[]@!$&'()*+,;=", c);
}

std::string percentEscaped(const std::string& text, const std::string& keep)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x80 && isUrlCharacter(byte)) || keep.find(c) != std::string::npos) {
            out += c;
            continue;
        }
        out += '%';
        out += kHex[byte >> 4];
        out += kHex[byte & 0xF];
    }
    return out;
}

} // namespace

CTStageWebViewController::CTStageWebViewController()
{
    ns::NotificationCenter& center = ns::NotificationCenter::defaultCenter();
    observers_[0] = center.addObserver(ui::Keyboard::kWillShowNotification, nullptr, [this](const ns::Notification& notice) {
        const auto frame = notice.userInfo.find(ui::Keyboard::kFrameEndKey);
        cg::Rect end;
        if (frame != notice.userInfo.end() && ui::Keyboard::parseRect(frame->second, end))
            keyboardWillShow(end);
    });
    observers_[1] = center.addObserver(ui::Keyboard::kWillHideNotification, nullptr, [this](const ns::Notification&) { keyboardWillHide(); });
    observers_[2] = center.addObserver(ui::Application::kDidEnterBackgroundNotification, nullptr,
                                       [this](const ns::Notification&) { cancelInvalidCertificateDialog(); });
}

CTStageWebViewController::~CTStageWebViewController()
{
    // A visible alert calls its delegate when clicked.
    if (invalidCertificateDialog_)
        invalidCertificateDialog_->dismiss();
    for (uint64_t observer : observers_)
        ns::NotificationCenter::defaultCenter().removeObserver(observer);
}

void CTStageWebViewController::keyboardWillShow(const cg::Rect& endFrame)
{
    if (!parent_ || (parent_->tapPoint.x == 0 && parent_->tapPoint.y == 0))
        return;
    softKeyboardActive_ = true;
    const cg::Point tap = parent_->tapPoint;
    CTStageView* host = parent_->hostView();
    if (tearDown_ || !host || tap.x < endFrame.x || tap.x >= endFrame.x + endFrame.width || tap.y < endFrame.y || tap.y >= endFrame.y + endFrame.height)
        return;
    parent_->keyboardHeight = endFrame.height;
    CTStageViewController* controller = host->stageViewController();
    if (parent_->keyboardHeight <= 0 || !controller)
        return;
    const cg::Rect bounds = host->bounds();
    const double visible = bounds.height - parent_->keyboardHeight;
    cg::Rect field = parent_->webView().frame();
    field.height = std::min(field.height, visible);
    controller->scrollRectIntoView(field, {bounds.x, bounds.y, bounds.width, visible});
    controller->setStageWebViewScrolled(true);
}

void CTStageWebViewController::keyboardWillHide()
{
    softKeyboardActive_ = false;
    if (!parent_ || parent_->keyboardHeight <= 0)
        return;
    if (CTStageView* host = parent_->hostView(); host && host->stageViewController()) {
        CTStageViewController* controller = host->stageViewController();
        controller->setStageWebViewScrolled(false);
        controller->scrollRectIntoView(host->bounds(), host->bounds());
    }
    parent_->keyboardHeight = 0;
}

int32_t CTStageWebViewController::classifyUrl(const std::string& url)
{
    if (!url.empty() && url[0] == '/')
        return 2;
    const size_t colon = url.find(':');
    const std::string prefix = colon != std::string::npos && colon <= kLongestSchemePrefix ? url.substr(0, colon) : std::string();
    for (size_t i = 0; i < std::size(kSchemes); ++i)
        if (sameIgnoringCase(prefix, kSchemes[i]))
            return int32_t(i);
    return kNotFound;
}

std::string CTStageWebViewController::escapeUrlForLoading(const std::string& url, const std::string& keep)
{
    std::string rest = url;
    std::string scheme;
    if (const size_t mark = rest.find("://"); mark != std::string::npos) {
        scheme = rest.substr(0, mark + 3);
        rest.erase(0, mark + 3);
    }
    std::string tail;
    if (const size_t start = rest.find_first_of("/?#"); start != std::string::npos) {
        tail = percentEscaped(rest.substr(start), keep);
        rest.resize(start);
    }
    std::string userInfo;
    if (const size_t at = rest.find('@'); at != std::string::npos) {
        userInfo = rest.substr(0, at + 1);
        rest.erase(0, at + 1);
    }
    std::string port;
    if (const size_t colon = rest.find(':'); colon != std::string::npos) {
        port = rest.substr(colon);
        rest.resize(colon);
    }
    char* ascii = nullptr;
    if (!rest.empty() && idn2_to_ascii_8z(rest.c_str(), &ascii, IDN2_NONTRANSITIONAL) == IDN2_OK && std::strlen(ascii) < 1024)
        rest = ascii;
    idn2_free(ascii);
    return scheme + userInfo + rest + port + tail;
}

bool CTStageWebViewController::isWellFormedUrl(const std::string& url)
{
    if (url.empty())
        return false;
    for (size_t i = 0; i < url.size(); ++i) {
        const auto c = static_cast<unsigned char>(url[i]);
        if (c == '%') {
            if (i + 2 >= url.size() || !std::isxdigit(static_cast<unsigned char>(url[i + 1])) || !std::isxdigit(static_cast<unsigned char>(url[i + 2])))
                return false;
            continue;
        }
        if (c == '#')
            continue;
        if (c >= 0x80 || !isUrlCharacter(c))
            return false;
    }
    return true;
}

void CTStageWebViewController::addString(const std::string& baseURL, const std::string& contentHTML, const std::string& mimeType)
{
    contentByBaseURL_.emplace(baseURL, std::make_pair(contentHTML, mimeType));
}

const std::string* CTStageWebViewController::contentForBaseURL(const std::string& url) const
{
    const auto found = contentByBaseURL_.find(url);
    return found == contentByBaseURL_.end() ? nullptr : &found->second.first;
}

void CTStageWebViewController::loadStringContent(const std::string& baseURL, const std::string& text, const std::string& mimeType)
{
    parent_->loadRequested = true;
    parent_->loadedFromString = true;
    lastRequestedURL_ = text;
    std::string base = baseURL;
    if (base.empty()) {
        const int64_t second = host::Clock::current().wallNanoseconds() / 1000000000;
        base = "http://t" + std::to_string(second) + ".string-content.stagewebview.invalid/";
        addString(base, text, mimeType);
    }
    ui::WebView& webView = parent_->webView();
    if (!sameIgnoringCase(mimeType, "text/html") && !sameIgnoringCase(mimeType, "application/xhtml+xml")) {
        webView.loadHTMLString(text, base);
        return;
    }
    // UTF-16 with its byte-order mark, which decides over the encoding name.
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : host::utf8ToUtf16(text)) {
        bytes += char(unit & 0xFF);
        bytes += char(unit >> 8);
    }
    webView.loadData(bytes, mimeType, "utf-8", base);
}

void CTStageWebViewController::reportUnsupportedProtocol(const std::string& url)
{
    parent_->dispatchError("The protocol is not supported.: " + url, 3229);
}

bool CTStageWebViewController::shouldStartLoad(ui::WebView& webView, const std::string& url, ui::WebView::NavigationType type)
{
    if (tearDown_ || !parent_)
        return false;
    if (requestsFinishedCount_ == 0) {
        locationChangeDispatched_ = false;
        cancelInvalidCertificateDialog();
        listOfTrustedServers_.clear();
    }
    if (type == ui::WebView::NavigationType::backForward || type == ui::WebView::NavigationType::reload) {
        const auto found = contentByBaseURL_.find(url);
        if (found != contentByBaseURL_.end()) {
            const auto [text, mimeType] = found->second;
            loadStringContent(url, text, mimeType);
            return false;
        }
    }
    const int32_t scheme = classifyUrl(url);
    // Only the fragment moves: the request has one and both agree up to it.
    const size_t mark = url.find('#');
    const bool sameDocument = !lastRequestedURL_.empty() && scheme != 2 && mark != std::string::npos
                              && sameIgnoringCase(lastRequestedURL_.substr(0, lastRequestedURL_.find('#')), url.substr(0, mark));
    if (!parent_->loadedFromString)
        lastRequestedURL_ = url;
    // A page's links and redirects may not reach local files: only script loads them.
    if (!isLoadable(scheme) || (scheme == 2 && !parent_->loadRequested)) {
        reportUnsupportedProtocol(url);
        return false;
    }
    if (parent_->loadRequested) {
        parent_->loadRequested = false;
        return true;
    }
    if (sameDocument)
        return true;
    const bool prevented = parent_->dispatchLocationChanging(url);
    if (tearDown_)
        return false;
    if (prevented) {
        lastRequestedURL_.clear();
        return false;
    }
    checkWebViewLocationChange(webView);
    return true;
}

void CTStageWebViewController::checkWebViewLocationChange(ui::WebView& webView)
{
    const std::string& url = webView.requestUrl();
    if (url.empty() || sameIgnoringCase(url, webViewLocation_))
        return;
    webViewLocation_ = url;
    locationChangeDispatched_ = true;
    parent_->dispatchLocationChange();
}

void CTStageWebViewController::didStartLoad(ui::WebView& webView)
{
    if (tearDown_)
        return;
    checkWebViewLocationChange(webView);
    if (!tearDown_)
        ++requestsFinishedCount_;
}

void CTStageWebViewController::didFinishLoad(ui::WebView& webView)
{
    if (tearDown_)
        return;
    checkWebViewLocationChange(webView);
    if (tearDown_)
        return;
    if (requestsFinishedCount_ > 0)
        --requestsFinishedCount_;
    if (requestsFinishedCount_ == 0)
        parent_->dispatchComplete();
}

void CTStageWebViewController::didFailLoad(ui::WebView& webView, const ui::WebView::LoadError& error)
{
    if (tearDown_)
        return;
    if (error.code == ui::WebView::kFrameLoadInterrupted && sameIgnoringCase(error.domain, ui::WebView::kWebKitErrorDomain))
        return;
    if (error.code == -999 && (webView.requestUrl().empty() || !sameIgnoringCase(webView.requestUrl(), lastRequestedURL_)))
        return;
    if (requestsFinishedCount_ > 0)
        --requestsFinishedCount_;
    const bool certificate = error.code >= cfnet::kHttpCertificateNotYetValid && error.code <= cfnet::kHttpCertificateBadDate;
    if (certificate && error.domain == ui::WebView::kUrlErrorDomain && !processingInvalidCertificate_) {
        processingInvalidCertificate_ = true;
        originalCertificateErrorNumber_ = error.code;
        originalCertificateErrorDescription_ = error.localizedDescription;
        serverConnection_.reset();
        serverConnection_ = std::make_unique<cfnet::ServerTrustProbe>(error.failingUrl, *this);
        return;
    }
    parent_->dispatchError(error.localizedDescription, 0);
}

bool CTStageWebViewController::canAuthenticateAgainstProtectionSpace(cfnet::ServerTrustProbe&, const std::string& host, const std::string& method)
{
    return !tearDown_ && method == cfnet::ServerTrustProbe::kServerTrustMethod && !listOfTrustedServers_.count(host);
}

void CTStageWebViewController::didReceiveAuthenticationChallenge(cfnet::ServerTrustProbe&, const cfnet::ServerTrustProbe::Challenge& challenge)
{
    if (tearDown_)
        return;
    serverAuthenticationChallenge_ = std::make_unique<cfnet::ServerTrustProbe::Challenge>(challenge);
    if (challenge.previousFailureCount > 0) {
        handleAuthenticationCancel();
        return;
    }
    if (challenge.trustResult == cfnet::ServerTrustProbe::kTrustProceed || challenge.trustResult == cfnet::ServerTrustProbe::kTrustUnspecified)
        handleAuthenticationContinue();
    else
        displayInvalidCertificateAlert();
}

void CTStageWebViewController::displayInvalidCertificateAlert()
{
    const ns::Bundle* bundle = ns::Bundle::main();
    TarnyxBundle strings(bundle ? bundle->resourcePath() : std::string());
    const auto text = [&](const char* key) { return strings.localizedStringForKey(key, "", "com.quorvel.tarnyx.localizable"); };
    const std::string application = bundle ? bundle->infoString("CFBundleDisplayName", bundle->infoString("CFBundleName")) : std::string();
    const std::string continueText = text("Continue");
    std::string message = text("%@ can't verify the identity of \"%@\". To access this content anyway, choose \"%@\" and retry last action.");
    for (const std::string& argument : {application, serverAuthenticationChallenge_->host, continueText})
        if (const size_t mark = message.find("%@"); mark != std::string::npos)
            message.replace(mark, 2, argument);
    invalidCertificateDialog_ = std::make_unique<ui::AlertView>(text("Cannot Verify Server Identity"), message, this,
                                                                std::vector<std::string> {text("Cancel"), continueText});
    invalidCertificateDialog_->show();
}

void CTStageWebViewController::clickedButtonAtIndex(ui::AlertView&, int32_t index)
{
    if (index == 0)
        handleAuthenticationCancel();
    else
        handleAuthenticationContinue();
    invalidCertificateDialog_.reset();
}

void CTStageWebViewController::handleAuthenticationContinue()
{
    if (!serverAuthenticationChallenge_ || !serverConnection_)
        return;
    const std::unique_ptr<cfnet::ServerTrustProbe::Challenge> challenge = std::move(serverAuthenticationChallenge_);
    listOfTrustedServers_.insert(challenge->host);
    if (parent_)
        parent_->webView().trustPublicKey(challenge->host, challenge->publicKeyPin);
    serverConnection_->useCredentialForTrust();
}

// Always answered, so that the probe ends and script hears of the failure.
void CTStageWebViewController::handleAuthenticationCancel()
{
    if (serverAuthenticationChallenge_ && serverConnection_)
        serverConnection_->cancelAuthenticationChallenge();
    serverAuthenticationChallenge_.reset();
}

void CTStageWebViewController::cancelInvalidCertificateDialog()
{
    if (!invalidCertificateDialog_)
        return;
    invalidCertificateDialog_->dismiss();
    handleAuthenticationCancel();
    invalidCertificateDialog_.reset();
}

void CTStageWebViewController::endServerConnection()
{
    if (serverConnection_)
        serverConnection_->cancel();
    processingInvalidCertificate_ = false;
}

void CTStageWebViewController::didReceiveResponse(cfnet::ServerTrustProbe&)
{
    if (tearDown_)
        return;
    endServerConnection();
}

void CTStageWebViewController::didFailWithError(cfnet::ServerTrustProbe&, int32_t)
{
    if (tearDown_)
        return;
    endServerConnection();
    if (parent_)
        parent_->dispatchError(originalCertificateErrorDescription_, 0);
}

} // namespace platform
