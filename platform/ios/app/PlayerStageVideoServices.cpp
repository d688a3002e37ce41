#include "platform/ios/app/PlayerStageVideoServices.h"
#include "platform/ios/app/NativeVideoPlayback.h"

#include "api/natives/media/StageVideoObject.h"
#include "api/natives/stage/StageObject.h"
#include "display/DisplayList.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/SoftwareStage.h"
#include "player/core/script/PlayerQvmCore.h"

namespace platform {

namespace {

api::StageObject* stageOf(CTPlayer& player, const display::DisplayList& list)
{
    player::PlayerQvmCore* core = player.qvmCore();
    if (!core || player.view() == nullptr || player.view()->displayList() != &list)
        return nullptr;
    return static_cast<api::StageObject*>(core->stage());
}

// A stage video as the View lays it out: placement and depth are the script object's at the
// same index of the stage's list; without one it is empty and not shown.
class PlayerStageVideo final : public coreplayer::StageVideo
{
public:
    PlayerStageVideo(CTPlayer& player, display::DisplayList& list) : player_(player), list_(list), plane_(player.view()->createVideoPlane()) {}

    void viewport(double& x, double& y, double& width, double& height) const override
    {
        x = y = width = height = 0;
        if (api::StageVideoObject* video = script())
            video->viewport(x, y, width, height);
    }
    void zoomAndPan(double& zoomX, double& zoomY, double& panX, double& panY) const override
    {
        zoomX = zoomY = 1, panX = panY = 0;
        if (api::StageVideoObject* video = script())
            video->zoomAndPan(zoomX, zoomY, panX, panY);
    }
    // Shown once script gave it a source.
    bool enabled() const override
    {
        api::StageVideoObject* video = script();
        return video && video->source();
    }
    // The host of the platform player that plays the video's stream, while there is one.
    VideoPlane* plane() const override
    {
        api::StageVideoObject* video = script();
        net::NativePlayback* native = video ? video->nativePlayback() : nullptr;
        return native ? nativeVideoPlane(*native) : plane_.get();
    }
    int32_t depth() const override
    {
        api::StageVideoObject* video = script();
        return video ? video->get_depth() : 0;
    }
    // Script reads no plane order on this host.
    void setLayerOrder(int32_t) override {}
    // This host places no hidden video object for a stage video.
    const display::SObject* displayObject() const override { return nullptr; }
    void dispose() override { plane_.reset(); }

private:
    api::StageVideoObject* script() const
    {
        api::StageObject* stage = stageOf(player_, list_);
        coreplayer::View* view = player_.view();
        if (!stage || !view)
            return nullptr;
        for (int32_t index = 0; view->stageVideoAt(index); ++index)
            if (view->stageVideoAt(index) == this)
                return stage->stageVideo(index);
        return nullptr;
    }

    CTPlayer& player_;
    display::DisplayList& list_;
    std::unique_ptr<VideoPlane> plane_;
};

} // namespace

std::unique_ptr<coreplayer::StageVideo> PlayerStageVideoServices::createStageVideo(display::DisplayList& list)
{
    return std::make_unique<PlayerStageVideo>(player_, list);
}

void PlayerStageVideoServices::dispatchPendingEvents(display::DisplayList& list)
{
    if (api::StageObject* stage = stageOf(player_, list))
        stage->sendVideoAvailability();
}

// The stage asks the view for the count itself.
void PlayerStageVideoServices::dispatchAvailability(display::DisplayList& list, bool)
{
    if (api::StageObject* stage = stageOf(player_, list))
        stage->videoRendererChanged();
}

void PlayerStageVideoServices::videosShown(display::DisplayList& list, bool shown)
{
    if (player_.softwareStage && player_.view() && player_.view()->displayList() == &list)
        player_.softwareStage->setVideoUnder(shown);
}

} // namespace platform
