#include "platform/ios/views/PlatformWebViewIOS.h"

#include "api/natives/display/BitmapDataObject.h"
#include "display/DisplayList.h"
#include "player/core/CorePlayerContent.h"
#include "platform/host/cg/TextBitmapContext.h"
#include "platform/host/uikit/TextControlDrawing.h"
#include "platform/host/uikit/WebView.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTUtilities.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/raster/BitmapSurface.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace platform {

namespace {

// The path with "." and ".." steps resolved, repeated and trailing slashes dropped.
std::string standardizedPath(const std::string& path)
{
    std::vector<std::string> steps;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        const std::string step = path.substr(start, end - start);
        if (step == "..") {
            if (!steps.empty())
                steps.pop_back();
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& step : steps)
        out += "/" + step;
    return out.empty() ? "/" : out;
}

bool startsWithIgnoringCase(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return text.size() >= length && strncasecmp(text.data(), prefix, length) == 0;
}

} // namespace

PlatformWebViewIOS::PlatformWebViewIOS(CTPlayer* player, api::CoreWebViewClient& client)
    : PlatformWebView(&client), player_(player), webView_(std::make_unique<ui::WebView>(cg::Rect {0, 0, 256, 256}))
{
    webView_->setFrame(cg::Rect {0, 0, 0, 0});
    controller_.setParent(this);
    webView_->setDelegate(&controller_);
    webView_->setTag(StageViewSubview::kWebViewTag);
    webView_->scalesPageToFit = true;
    webView_->dataDetectorTypes = 0;
    webView_->setUserInteractionEnabled(true);
    if (player_)
        player_->stageViewSubviews.push_back(this);
}

PlatformWebViewIOS::~PlatformWebViewIOS()
{
    webView_->setDelegate(nullptr);
    webView_->removeFromSuperview();
    if (!player_)
        return;
    std::vector<StageViewSubview*>& subviews = player_->stageViewSubviews;
    subviews.erase(std::remove(subviews.begin(), subviews.end(), static_cast<StageViewSubview*>(this)), subviews.end());
}

void PlatformWebViewIOS::prepareLoad()
{
    stop();
    loadError = false;
    loadedFromString = false;
    controller_.resetRequestsFinishedCount();
}

void PlatformWebViewIOS::dispose()
{
    client = nullptr;
    tornDown = true;
    stop();
    controller_.setTearDown(true);
    controller_.cancelInvalidCertificateDialog();
    webView_->loadHTMLString("<html><body></body></html>", "about:blank");
}

void PlatformWebViewIOS::stop()
{
    webView_->stopLoading();
    loadRequested = false;
}

void PlatformWebViewIOS::reload()
{
    navigateAgain(&ui::WebView::reload);
}

void PlatformWebViewIOS::historyBack()
{
    navigateAgain(&ui::WebView::goBack);
}

void PlatformWebViewIOS::historyForward()
{
    navigateAgain(&ui::WebView::goForward);
}

void PlatformWebViewIOS::navigateAgain(void (ui::WebView::*move)())
{
    if (tornDown)
        return;
    prepareLoad();
    loadRequested = true;
    (webView_.get()->*move)();
}

bool PlatformWebViewIOS::isHistoryBackEnabled()
{
    return !tornDown && webView_->canGoBack();
}

bool PlatformWebViewIOS::isHistoryForwardEnabled()
{
    return !tornDown && webView_->canGoForward();
}

std::string PlatformWebViewIOS::location()
{
    if (tornDown)
        return {};
    if (loadedFromString)
        return controller_.lastRequestedURL();
    const std::string& request = webView_->requestUrl();
    if (!loadError && request.empty())
        return "about:blank";
    std::string url;
    if (loadError || webView_->isLoading())
        url = controller_.locationChangeDispatchedForLastRequestedURL() || !controller_.webViewLocation().empty() ? controller_.webViewLocation()
                                                                                                                 : controller_.lastRequestedURL();
    else
        url = request;
    const std::string* text = controller_.contentForBaseURL(url);
    return text ? *text : url;
}

std::string PlatformWebViewIOS::title()
{
    if (tornDown || loadError || webView_->requestUrl().empty() || webView_->isLoading())
        return {};
    return webView_->stringByEvaluatingJavaScriptFromString("document.title");
}

void PlatformWebViewIOS::loadURL(const std::string& text)
{
    const int32_t scheme = CTStageWebViewController::classifyUrl(text);
    std::string url;
    if (CTStageWebViewController::isLoadable(scheme) && !tornDown) {
        prepareLoad();
        loadRequested = true;
        if (scheme == 2) {
            std::string path = startsWithIgnoringCase(text, "file:") ? text.substr(5) : text;
            path = ui::percentDecoded(standardizedPath(path));
            url = "file://" + CTStageWebViewController::escapeUrlForLoading(path, "");
        } else if (scheme == 4) {
            webView_->stringByEvaluatingJavaScriptFromString(text);
            loadRequested = false;
            return;
        } else {
            // Refused text is escaped, keeping its escapes and fragment mark, then its mark only.
            url = text;
            for (const char* keep : {"%#", "#"}) {
                if (CTStageWebViewController::isWellFormedUrl(url))
                    break;
                url = CTStageWebViewController::escapeUrlForLoading(text, keep);
            }
            if (!CTStageWebViewController::isWellFormedUrl(url))
                url.clear();
        }
    }
    if (url.empty()) {
        controller_.setLastRequestedURL(text);
        controller_.reportUnsupportedProtocol(text);
        return;
    }
    webView_->loadRequest(url);
}

void PlatformWebViewIOS::loadString(const std::string& text, const std::string& mimeType)
{
    if (tornDown)
        return;
    prepareLoad();
    controller_.loadStringContent(std::string(), text, mimeType);
}

void PlatformWebViewIOS::updateFrame()
{
    if (!player_ || !hostView_)
        return;
    const display::DisplayList& list = player_->movieContent().mainList();
    const display::SRECT device = list.stageMatrix().transformRect({viewport.xmin * 20, viewport.xmax * 20, viewport.ymin * 20, viewport.ymax * 20});
    const double points = std::max(1, int32_t(list.pixelScale())) * CTUtilities::scale();
    webView_->setFrame({device.xmin / points, device.ymin / points, (device.xmax - device.xmin) / points, (device.ymax - device.ymin) / points});
}

void PlatformWebViewIOS::attachToStageView(vm::VMObject*)
{
    attached_ = true;
    hostView_ = player_ ? player_->shownStageView() : nullptr;
    if (!hostView_)
        return;
    hostView_->addSubview(webView_.get());
    updateFrame();
}

void PlatformWebViewIOS::detachFromStageView(vm::VMObject*)
{
    attached_ = false;
    webView_->removeFromSuperview();
    hostView_ = nullptr;
}

ui::View* PlatformWebViewIOS::nativeView()
{
    return webView_.get();
}

void PlatformWebViewIOS::stageViewCame()
{
    if (attached_ && !hostView_)
        attachToStageView(nullptr);
}

bool PlatformWebViewIOS::drawViewPortToBitmapData(vm::VMObject* bitmap)
{
    constexpr int32_t kOpaque32 = 1;
    constexpr int32_t kPremultiplied32 = 2;
    render::PlayerBitmapData& data = static_cast<api::BitmapDataObject*>(bitmap)->validBitmap(true);
    render::BitmapSurface* surface = data.surface();
    if (!surface || (surface->format() != kOpaque32 && surface->format() != kPremultiplied32))
        return false;
    // The view at the screen's scale from the bitmap's top left; pages are not laid out on this
    // host, so the view shows as its panel.
    const double s = CTUtilities::scale();
    const cg::Rect frame = webView_->frame();
    const int32_t rowBytes = surface->bottomUp() ? -surface->rowBytes() : surface->rowBytes();
    ui::drawPanel(*webView_, {0, 0, frame.width * s, frame.height * s}, s, surface->rowAddress(0), surface->width(), surface->height(),
                  rowBytes, surface->format() == kPremultiplied32 ? cg::TextBitmapContext::kPremultipliedBGRA : cg::TextBitmapContext::kBGRX);
    data.invalidateAll();
    return true;
}

bool PlatformWebViewIOS::dispatchLocationChanging(const std::string& url)
{
    bool prevented = false;
    if (client)
        CTPlayer::runEntry(player_, [&] { prevented = client && client->onLocationChanging(url); });
    return prevented;
}

void PlatformWebViewIOS::dispatchLocationChange()
{
    if (client)
        CTPlayer::runEntry(player_, [&] {
            if (client)
                client->onLocationChange();
        });
}

void PlatformWebViewIOS::dispatchError(const std::string& text, int32_t errorID)
{
    if (client)
        CTPlayer::runEntry(player_, [&] {
            loadError = true;
            if (client)
                client->onError(text, errorID);
        });
}

void PlatformWebViewIOS::dispatchComplete()
{
    if (client)
        CTPlayer::runEntry(player_, [&] {
            loadError = false;
            if (client)
                client->onComplete();
            loadRequested = false;
            loadedFromString = false;
        });
}

void PlatformWebViewIOS::pointInsideWebView(bool inside)
{
    if (tornDown || !client || inside == focused_)
        return;
    focused_ = inside;
    CTPlayer::runEntry(player_, [&] {
        if (!client)
            return;
        if (inside)
            client->onFocusIn(1);
        else
            client->onFocusOut(1);
    });
}

} // namespace platform
