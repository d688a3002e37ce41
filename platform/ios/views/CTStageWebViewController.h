#pragma once

#include "platform/host/cfnet/ServerTrustProbe.h"
#include "platform/host/cg/AffineTransform.h"
#include "platform/host/uikit/AlertView.h"
#include "platform/host/uikit/WebView.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace platform {

class PlatformWebViewIOS;

// The web view's delegate: it decides which navigations go ahead, tells script of location
// changes, counts the loads in progress for "complete", reports failures, and remembers the text
// of string loads by their base URL so that history returns to them. A load that fails on the
// server's certificate starts a probe of the server: the user is asked whether to trust it, and
// "Continue" pins the key it presented for that host in this view.
class CTStageWebViewController final : public ui::WebView::Delegate, public cfnet::ServerTrustProbe::Delegate, public ui::AlertViewDelegate
{
public:
    // Hears the keyboard come and go for the stage view's panning.
    CTStageWebViewController();
    ~CTStageWebViewController();
    CTStageWebViewController(const CTStageWebViewController&) = delete;
    CTStageWebViewController& operator=(const CTStageWebViewController&) = delete;

    void setParent(PlatformWebViewIOS* parent) { parent_ = parent; }
    void setTearDown(bool tearDown) { tearDown_ = tearDown; }
    bool tearDown() const { return tearDown_; }

    void setLastRequestedURL(const std::string& url) { lastRequestedURL_ = url; }
    const std::string& lastRequestedURL() const { return lastRequestedURL_; }
    const std::string& webViewLocation() const { return webViewLocation_; }
    bool locationChangeDispatchedForLastRequestedURL() const { return locationChangeDispatched_; }
    void resetRequestsFinishedCount() { requestsFinishedCount_ = 0; }

    // Keeps the first text and type loaded under a base URL.
    void addString(const std::string& baseURL, const std::string& contentHTML, const std::string& mimeType);
    // The text first loaded under the URL, or null.
    const std::string* contentForBaseURL(const std::string& url) const;
    // Loads text under a base URL (a new one for none).
    void loadStringContent(const std::string& baseURL, const std::string& text, const std::string& mimeType);
    // Under the player entry protocol: "error" 3229 for the URL.
    void reportUnsupportedProtocol(const std::string& url);

    bool shouldStartLoad(ui::WebView& webView, const std::string& url, ui::WebView::NavigationType type) override;
    void didStartLoad(ui::WebView& webView) override;
    void didFinishLoad(ui::WebView& webView) override;
    void didFailLoad(ui::WebView& webView, const ui::WebView::LoadError& error) override;

    // Between a load's certificate failure and the probe's response or failure.
    bool processingInvalidCertificate() const { return processingInvalidCertificate_; }
    // Dismisses the certificate alert as its "Cancel" would.
    void cancelInvalidCertificateDialog();

    // The scheme table's index of a URL's scheme (an absolute path is "file"); kNotFound for others.
    static constexpr int32_t kNotFound = 1000;
    static int32_t classifyUrl(const std::string& url);
    static bool isLoadable(int32_t schemeIndex) { return schemeIndex >= 0 && schemeIndex <= 5; }
    // The URL with its tail (from the first '/', '?' or '#' after the host) percent-escaped in
    // UTF-8, keeping the characters given, and its host converted to ASCII by IDNA.
    static std::string escapeUrlForLoading(const std::string& url, const std::string& keep);
    // Whether URL text stands as it is: printable ASCII, no character URLs never hold bare, and
    // every '%' starting an escape.
    static bool isWellFormedUrl(const std::string& url);

    // Between a keyboard's will-show that found a tap on the web view and its will-hide.
    bool isSoftKeyboardActiveForWebView() const { return softKeyboardActive_; }
    // A keyboard over the last tap pans the stage view so that the web view's top part stays in
    // sight; its going pans it back.
    void keyboardWillShow(const cg::Rect& endFrame);
    void keyboardWillHide();

private:
    void checkWebViewLocationChange(ui::WebView& webView);

    bool canAuthenticateAgainstProtectionSpace(cfnet::ServerTrustProbe& probe, const std::string& host, const std::string& method) override;
    void didReceiveAuthenticationChallenge(cfnet::ServerTrustProbe& probe, const cfnet::ServerTrustProbe::Challenge& challenge) override;
    void didReceiveResponse(cfnet::ServerTrustProbe& probe) override;
    void didFailWithError(cfnet::ServerTrustProbe& probe, int32_t code) override;
    void clickedButtonAtIndex(ui::AlertView& alert, int32_t index) override;
    void displayInvalidCertificateAlert();
    void handleAuthenticationContinue();
    void handleAuthenticationCancel();
    void endServerConnection();

    PlatformWebViewIOS* parent_ = nullptr;
    std::string lastRequestedURL_;
    std::string webViewLocation_;
    std::map<std::string, std::pair<std::string, std::string>> contentByBaseURL_;
    uint64_t observers_[3] = {0, 0, 0};
    std::unique_ptr<cfnet::ServerTrustProbe> serverConnection_;
    // The challenge waiting for an answer, if any.
    std::unique_ptr<cfnet::ServerTrustProbe::Challenge> serverAuthenticationChallenge_;
    int32_t originalCertificateErrorNumber_ = 0;
    std::string originalCertificateErrorDescription_;
    bool processingInvalidCertificate_ = false;
    std::unique_ptr<ui::AlertView> invalidCertificateDialog_;
    std::set<std::string> listOfTrustedServers_;
    bool tearDown_ = false;
    bool softKeyboardActive_ = false;
    bool locationChangeDispatched_ = false;
    int32_t requestsFinishedCount_ = 0;
};

} // namespace platform
