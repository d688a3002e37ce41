#pragma once

#include "api/natives/media/PlatformWebView.h"
#include "platform/host/cg/AffineTransform.h"
#include "platform/ios/shell/StageViewSubview.h"
#include "platform/ios/views/CTStageWebViewController.h"

#include <memory>
#include <string>

namespace platform {

class CTPlayer;
class CTStageView;

namespace ui {
class WebView;
}

// A StageWebView's native view on the device: a web view over the stage view, driven for script
// and heard through its controller. Every call into the player is under the player entry protocol.
class PlatformWebViewIOS final : public api::PlatformWebView, private StageViewSubview
{
public:
    PlatformWebViewIOS(CTPlayer* player, api::CoreWebViewClient& client);
    ~PlatformWebViewIOS() override;

    void dispose() override;
    void stop() override;
    void reload() override;
    std::string location() override;
    std::string title() override;
    bool isHistoryBackEnabled() override;
    void historyBack() override;
    bool isHistoryForwardEnabled() override;
    void historyForward() override;
    void loadURL(const std::string& url) override;
    void loadString(const std::string& text, const std::string& mimeType) override;
    void updateFrame() override;
    void attachToStageView(vm::VMObject* stage) override;
    void detachFromStageView(vm::VMObject* stage) override;
    bool drawViewPortToBitmapData(vm::VMObject* bitmap) override;

    ui::WebView& webView() { return *webView_; }
    CTStageWebViewController& controller() { return controller_; }
    CTStageView* hostView() const { return hostView_; }

    // The controller's calls into the player; nothing when the player may not be entered.
    bool dispatchLocationChanging(const std::string& url);
    void dispatchLocationChange();
    void dispatchError(const std::string& text, int32_t errorID);
    void dispatchComplete();

    // The stage view's hit test on the web view: focus moves in on a hit inside, out on one outside.
    void pointInsideWebView(bool inside);
    void setTapPoint(const cg::Point& point) { tapPoint = point; }
    void stageViewHit(bool inside, const cg::Point& windowPoint) override
    {
        pointInsideWebView(inside);
        setTapPoint(windowPoint);
    }

    bool loadRequested = false;
    cg::Point tapPoint {0, 0};
    bool loadError = false;
    bool loadedFromString = false;
    bool tornDown = false;
    double keyboardHeight = 0;

private:
    void stageViewCame() override;
    void playerGone() override { player_ = nullptr; }
    ui::View* nativeView() override;
    // stop, then a fresh load's flags.
    void prepareLoad();
    // A load script asked for through the web view's own history or reload.
    void navigateAgain(void (ui::WebView::*move)());

    CTPlayer* player_;
    std::unique_ptr<ui::WebView> webView_;
    CTStageWebViewController controller_;
    CTStageView* hostView_ = nullptr;
    bool attached_ = false;
    bool focused_ = false;
};

} // namespace platform
