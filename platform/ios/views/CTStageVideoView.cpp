#include "platform/ios/views/CTStageVideoView.h"

#include "net/security/UrlResolution.h"
#include "net/text/TextConversions.h"
#include "platform/ios/base/PlatformFile.h"
#include "platform/ios/shell/CTPlayer.h"
#include "platform/ios/shell/CTStageView.h"
#include "platform/ios/shell/CTStageViewController.h"
#include "platform/ios/shell/CTUtilities.h"
#include "platform/ios/shell/View.h"
#include "platform/ios/views/CTStageWebViewController.h"
#include "platform/ios/views/CTVideoView.h"
#include "platform/ios/views/CTVideoViewController.h"

#include <sys/stat.h>

#include <strings.h>

#include <cmath>
#include <cstring>

namespace platform {

namespace {

// The bytes of a local file through the runtime's file door.
class PlatformFileSource final : public av::ByteSource
{
public:
    explicit PlatformFileSource(std::unique_ptr<ISkellanFileReadOnly> file) : file_(std::move(file)) {}

    int32_t read(uint8_t* buffer, int32_t capacity) override
    {
        uint32_t done = 0;
        if (!file_->read(buffer, uint32_t(capacity), &done))
            return -1;
        return int32_t(done);
    }
    int64_t seek(int64_t position) override
    {
        int64_t reached = 0;
        return file_->seek(position, 1, &reached) ? reached : -1;
    }
    int64_t size() override
    {
        int64_t bytes = 0;
        return file_->size(&bytes) ? bytes : -1;
    }

private:
    std::unique_ptr<ISkellanFileReadOnly> file_;
};

const char* skipPrefixNoCase(const std::string& text, const char* prefix)
{
    const size_t length = std::strlen(prefix);
    return strncasecmp(text.c_str(), prefix, length) == 0 ? text.c_str() + length : nullptr;
}

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

} // namespace

bool isApplicationUrl(const std::string& url)
{
    return skipPrefixNoCase(url, "app:/") || skipPrefixNoCase(url, "app-storage:/");
}

bool resolveApplicationUrl(const std::string& url, const ApplicationRoots& roots, std::string& path)
{
    const char* rest = skipPrefixNoCase(url, "app:/");
    std::string root;
    if (rest) {
        root = roots.applicationDirectory();
    } else if ((rest = skipPrefixNoCase(url, "app-storage:/"))) {
        root = roots.applicationStorageDirectory();
    } else {
        return false;
    }
    std::string relative(rest);
    relative = relative.substr(0, relative.find_first_of("?#"));
    const size_t first = relative.find_first_not_of('/');
    relative = first == std::string::npos ? std::string() : relative.substr(first);
    if (root.empty() || relative.empty() || net::climbsAboveRoot(relative, false))
        return false;
    std::string decoded;
    for (size_t i = 0; i < relative.size(); ++i) {
        if (relative[i] == '%' && i + 2 < relative.size() && std::isxdigit(static_cast<unsigned char>(relative[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(relative[i + 2]))) {
            decoded.push_back(char(hexValue(relative[i + 1]) * 16 + hexValue(relative[i + 2])));
            i += 2;
        } else {
            decoded.push_back(relative[i]);
        }
    }
    if (decoded.find('\0') != std::string::npos || net::climbsAboveRoot(decoded, false))
        return false;
    path = root + (root.back() == '/' ? "" : "/") + decoded;
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool isAcceptedUrlText(const std::string& url)
{
    return net::utf8ToUtf16(url).has_value() && CTStageWebViewController::isWellFormedUrl(url);
}

std::string platformPlayerUrl(const std::string& url, const ApplicationRoots& roots)
{
    if (isApplicationUrl(url)) {
        std::string path;
        return resolveApplicationUrl(url, roots, path) ? net::pathToFileUrl(path, true, false) : std::string();
    }
    return isAcceptedUrlText(url) ? url : std::string();
}

av::FileOpener platformFileOpener()
{
    // Only resolved paths reach the opener.
    return [](const std::string& path) -> std::unique_ptr<av::ByteSource> {
        PlatformFile files;
        std::unique_ptr<ISkellanFileReadOnly> file = files.openForRead(PlatformFile::Path(path));
        if (!file)
            return nullptr;
        return std::make_unique<PlatformFileSource>(std::move(file));
    };
}

std::unique_ptr<CTStageVideoView> CTStageVideoView::create(coreplayer::View* view, StageVideoClient* client)
{
    std::unique_ptr<CTStageVideoView> host(new CTStageVideoView(view, client));
    host->controller_->setView(host->videoView_.get());
    host->controller_->setStageView(host.get());
    return host;
}

CTStageVideoView::CTStageVideoView(coreplayer::View* view, StageVideoClient* client)
    : view_(view ? view->aliveToken() : nullptr), client_(client), videoView_(std::make_unique<CTVideoView>(cg::Rect {})),
      controller_(std::make_unique<CTVideoViewController>())
{
}

CTStageVideoView::~CTStageVideoView()
{
    if (CTStageViewController* controller = stageController())
        controller->setVideoView(nullptr);
    controller_->setStageView(nullptr);
    videoView_->removeFromSuperview();
    controller_.reset();
    videoView_.reset();
    stageController_.reset();
}

VideoPlaneOwner* CTStageVideoView::owner() const
{
    coreplayer::View* view = this->view();
    return view ? view->planeOwner() : nullptr;
}

void CTStageVideoView::enter(const std::function<void()>& work) const
{
    if (!client_->stageVideoAlive())
        return;
    coreplayer::View* view = this->view();
    if (view && view->player())
        CTPlayer::runEntry(view->player(), work);
    else
        work();
}

void CTStageVideoView::attachToDisplay(display::DisplayList* list, CTStageViewController* stageController)
{
    displayList_ = list;
    if (!stageController)
        return;
    CTStageView* stageView = stageController->stageView();
    if (stageView && stageView->superview())
        stageView->superview()->insertSubview(videoView_.get(), 0);
    stageController_ = stageController->aliveToken();
    stageController->setVideoView(videoView_.get());
}

void CTStageVideoView::play(const std::string& url)
{
    const std::string target = platformPlayerUrl(url, *client_);
    if (target.empty()) {
        sendStatus("NetStream.Play.StreamNotFound", "error");
        return;
    }
    controller_->initAndPlayMovie(target, platformFileOpener());
    started_ = true;
}

void CTStageVideoView::stop()
{
    if (!started_)
        return;
    started_ = false;
    controller_->stop();
    sendPlayStop();
    setVisible(false);
}

void CTStageVideoView::pause(bool pause)
{
    controller_->pause(pause);
}

bool CTStageVideoView::seek(int32_t milliseconds)
{
    if (controller_->seek(av::Time::make(milliseconds, 1000))) {
        sendStatus("NetStream.Seek.Notify", "status");
        return true;
    }
    sendStatus("NetStream.Seek.InvalidTime", "error");
    return false;
}

float CTStageVideoView::getTime() const
{
    return controller_->getTime();
}

int64_t CTStageVideoView::getBytesTotal() const
{
    return controller_->getBytesTotal();
}

float CTStageVideoView::getDuration() const
{
    return float(controller_->duration().seconds());
}

bool CTStageVideoView::setVideoSize(int32_t width, int32_t height)
{
    if (width == videoWidth_ && height == videoHeight_)
        return true;
    videoWidth_ = width;
    videoHeight_ = height;
    // The plane's source is the whole picture.
    setFrameSize(width, height);
    if (coreplayer::View* view = this->view(); started_ && view)
        view->layOutStageVideos();
    return true;
}

bool CTStageVideoView::readShownPicture(const std::function<void(const ShownPicture&)>& use) const
{
    if (videoView_->isHidden() || !videoView_->superview())
        return false;
    const av::PixelBufferRef picture = videoView_->layer().pictureDueNow();
    if (!picture || picture->width() <= 0 || picture->height() <= 0)
        return false;
    if (picture != shownPicture_) {
        shownPicture_ = picture;
        ++shownSerial_;
    }
    const int32_t width = picture->width(), height = picture->height();
    // The frame holds the whole picture; the plane's source (in pixels of the size last told)
    // is the part that fills the plane.
    const Rect& shown = sourceRect();
    const bool part = videoWidth_ > 0 && videoHeight_ > 0 && shown.xMin < shown.xMax && shown.yMin < shown.yMax;
    const Rect source = part ? Rect {int32_t(int64_t(shown.xMin) * width / videoWidth_), int32_t(int64_t(shown.xMax) * width / videoWidth_),
                                     int32_t(int64_t(shown.yMin) * height / videoHeight_), int32_t(int64_t(shown.yMax) * height / videoHeight_)}
                             : Rect {0, width, 0, height};
    // The screen is composed without the stage's pan and moved by it afterwards; the video view
    // carries the same pan, so the picture goes where the view stands without its transform.
    const cg::Rect& bounds = videoView_->bounds();
    const cg::Rect frame {videoView_->center().x - bounds.width / 2, videoView_->center().y - bounds.height / 2, bounds.width, bounds.height};
    const double scale = CTUtilities::scale();
    const auto viewX = [&](int32_t x) { return int32_t(std::lround((frame.x + frame.width * x / width) * scale)); };
    const auto viewY = [&](int32_t y) { return int32_t(std::lround((frame.y + frame.height * y / height) * scale)); };
    const Rect dest {viewX(source.xMin), viewX(source.xMax), viewY(source.yMin), viewY(source.yMax)};
    use({picture->baseAddress(), width, height, ptrdiff_t(picture->bytesPerRow()), source, dest, shownSerial_});
    return true;
}

cg::Rect CTStageVideoView::layoutFrame(const Rect& source, const Rect& dest, double screenScale, double ty, int32_t videoWidth,
                                       int32_t videoHeight)
{
    const int32_t sourceWidth = source.xMax - source.xMin;
    const int32_t sourceHeight = source.yMax - source.yMin;
    const float gx = sourceWidth == 0 ? 0 : float(double(dest.xMax - dest.xMin) / (screenScale * sourceWidth));
    const float gy = sourceHeight == 0 ? 0 : float(double(dest.yMax - dest.yMin) / (screenScale * sourceHeight));
    const double x = (dest.xMin - double(gx) * source.xMin) / screenScale;
    const double y = (dest.yMin - double(gy) * source.yMin + ty) / screenScale;
    return {x, y, double(gx) * videoWidth, double(gy) * videoHeight};
}

void CTStageVideoView::updateLayout()
{
    const Rect& dest = destRect();
    if (dest.xMin == dest.xMax || dest.yMin == dest.yMax) {
        videoView_->setHidden(true);
        return;
    }
    videoView_->setFrame(layoutFrame(sourceRect(), dest, CTUtilities::scale(), videoView_->transform().ty, videoWidth_, videoHeight_));
}

void CTStageVideoView::setVisible(bool visible)
{
    if (!client_->stageVideoAlive())
        return;
    if (CTStageViewController* controller = stageController(); controller && controller->stageView())
        controller->stageView()->layer().opaque = !visible;
    videoView_->setHidden(!visible);
    client_->setNativeVisible(visible);
}

void CTStageVideoView::sendStatus(const char* code, const char* level)
{
    enter([&] {
        if (client_->hasStream())
            client_->dispatchStatus(code, level);
    });
}

void CTStageVideoView::sendPlayStop()
{
    enter([&] {
        if (!client_->hasStream())
            return;
        client_->dispatchStatus("NetStream.Play.Stop", "status");
        if (client_->contentVersion() >= 12)
            client_->sendPlayStatusData();
    });
}

void CTStageVideoView::playStarted()
{
    if (!client_->stageVideoAlive())
        return;
    setVisible(true);
    enter([&] {
        client_->dispatchRenderState(StageVideoClient::kAccelerated, StageVideoClient::kColorSpaceUnknown,
                                     client_->isRootFromVendorDomain() ? kCodecInfoStageVideo : nullptr);
        if (client_->hasStream())
            client_->dispatchStatus("NetStream.Play.Start", "status");
    });
}

void CTStageVideoView::reportVideoSize()
{
    enter([&] {
        if (client_->hasStream())
            client_->setNativeVideoSize(videoWidth_, videoHeight_);
    });
}

void CTStageVideoView::reportRenderState(bool available)
{
    if (!available) {
        started_ = false;
        setVisible(false);
    }
    enter([&] {
        client_->dispatchRenderState(available ? StageVideoClient::kAccelerated : StageVideoClient::kUnavailable,
                                     StageVideoClient::kColorSpaceUnknown, client_->isRootFromVendorDomain() ? kCodecInfoView : nullptr);
    });
}

bool CTStageVideoView::bufferFullOnLikelyToKeepUp() const
{
    return client_->bufferFullOnLikelyToKeepUp();
}

} // namespace platform
