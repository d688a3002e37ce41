#include "platform/ios/runner/MovieHost.h"

#include "display/DisplayList.h"
#include "display/PlacementRecord.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "player/core/CorePlayer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

constexpr size_t kReadChunk = 64 * 1024;

std::string objectName(const display::SObject* object)
{
    return object->hasName ? object->name : std::string("-");
}

} // namespace

MovieHost::MovieHost(player::CorePlayer& player, Report report) : player_(player), report_(std::move(report))
{
    player_.frameContent = this;
}

MovieHost::~MovieHost()
{
    shuttingDown_ = true;
    root_.reset();
    player_.frameContent = nullptr;
}

bool MovieHost::load(const std::vector<uint8_t>& bytes, const std::string& path, std::string& error)
{
    root_ = std::make_unique<display::ScriptPlayer>(this);
    char* absolute = realpath(path.c_str(), nullptr);
    std::string url = "file://" + std::string(absolute ? absolute : path.c_str());
    std::free(absolute);
    root_->setUrls(url, url);
    player_.rootMovieUrl = url;
    // In the chunks a file stream delivers.
    for (size_t at = 0; at < bytes.size(); at += kReadChunk)
        root_->pushData(bytes.data() + at, int32_t(std::min(kReadChunk, bytes.size() - at)), at == 0);
    root_->streamComplete();
    if (bytes.empty() || !root_->headerRead()) {
        error = "'" + path + "' is not a movie";
        return false;
    }
    if (player_.fatalError || root_->refused()) {
        error = "'" + path + "' is damaged: its tags cannot be read";
        return false;
    }
    if (!root_->isComplete()) {
        error = "'" + path + "' is cut short: " + std::to_string(root_->bytesLoaded()) + " of " +
                std::to_string(root_->declaredLength()) + " bytes";
        return false;
    }
    return true;
}

std::string MovieHost::dumpTree()
{
    return display::DisplayTree::dumpTree(tree_.mainList().root());
}

bool MovieHost::fatalError() const
{
    return player_.fatalError;
}

void MovieHost::setFatalError(bool fatal)
{
    player_.fatalError = fatal;
}

void MovieHost::reportBadContent()
{
    player_.fatalError = true;
}

void MovieHost::addTimeline(display::ScriptThread* timeline)
{
    timelines_.push_back(timeline);
}

void MovieHost::removeTimeline(display::ScriptThread* timeline)
{
    timelines_.erase(std::remove(timelines_.begin(), timelines_.end(), timeline), timelines_.end());
}

display::SObject* MovieHost::placeObject(display::SObject* parent, const display::PlacementRecord& placement)
{
    return tree_.placeObject(parent, placement);
}

display::SObject* MovieHost::modifyObject(display::SObject* parent, const display::PlacementRecord& placement)
{
    return tree_.modifyObject(parent, placement);
}

bool MovieHost::removeObjectAtDepth(display::SObject* parent, int32_t depth, display::ScriptThread* timeline)
{
    return tree_.removeObjectAtDepth(parent, depth, timeline);
}

void MovieHost::setBackgroundColor(display::DisplayList* list, uint32_t rgb, int priority)
{
    (list ? list : &tree_.mainList())->setBackgroundColor(rgb, priority);
}

void MovieHost::bindTimeline(display::SObject* object, display::ScriptThread* timeline, bool)
{
    tree_.bindTimeline(object, timeline);
}

void MovieHost::markSkipNextAdvance(display::SObject* object)
{
    display::DisplayTree::markSubtreeSkipAdvance(object);
}

void MovieHost::beginRebuild(display::SObject* object)
{
    if (object)
        (object->displayList() ? *object->displayList() : tree_.mainList()).beginRebuild(0, object);
}

void MovieHost::endRebuild(display::SObject* object)
{
    if (object)
        (object->displayList() ? *object->displayList() : tree_.mainList()).endRebuild(0);
}

void MovieHost::setScriptTimeLimit(int32_t milliseconds)
{
    player_.setScriptTimeLimit(milliseconds);
}

int64_t MovieHost::clockMs() const
{
    return player_.clockMs();
}

void MovieHost::setRootFrameRate(int32_t rateTimes10)
{
    player_.framePeriodMs = rateTimes10 > 0 ? 10000.0 / rateTimes10 : 0;
}

void MovieHost::notifyStageSize(int32_t width, int32_t height, int)
{
    player_.rootMovieWidth = width;
    player_.rootMovieHeight = height;
}

void MovieHost::startPlay(display::ScriptPlayer* root)
{
    if (firstFrameShown_)
        return;
    firstFrameShown_ = true;
    tree_.mainList().rootMovie = root;
    // The header's exact rate, not the tenths the stage set-up reports.
    if (root->frameRate() > 0)
        player_.framePeriodMs = 1000.0 / root->frameRate();
    player_.rootContentVersion = root->version();
    player_.movieStarted = true;
    player_.reportSwfStart();
}

void MovieHost::recalcStageLayout(int reason)
{
    player_.recalcStageLayout(&tree_.mainList(), reason);
}

int32_t MovieHost::parentContentVersion(display::SObject* object)
{
    display::SObject* parent = object ? object->parent : nullptr;
    if (!parent)
        return -1;
    display::ScriptThread* timeline = parent->ownTimeline.get();
    return timeline && timeline->movie() ? timeline->movie()->version() : -1;
}

void MovieHost::dispatchEvent(display::SObject* target, const char* type, bool)
{
    report_(std::string("  event ") + type + " " + objectName(target));
}

void MovieHost::dispatchToSubtree(display::SObject* root, const char* type)
{
    report_(std::string("  event ") + type + " " + objectName(root) + " and below");
}

std::string MovieHost::targetPath(const display::SObject* object)
{
    std::string path;
    for (const display::SObject* node = object; node && node->parent && node->parent->parent; node = node->parent)
        path = "." + objectName(node) + path;
    return "_level0" + path;
}

bool MovieHost::dispatchClipEvent(display::SObject* node, uint32_t event)
{
    char bits[16];
    std::snprintf(bits, sizeof bits, "0x%x", event);
    report_(std::string("  clip event ") + bits + " " + targetPath(node));
    return false;
}

void MovieHost::advanceTimelines(const void*, bool)
{
    // A copy: a timeline that ends may leave the list while it advances.
    std::vector<display::ScriptThread*> timelines = timelines_;
    for (auto it = timelines.rbegin(); it != timelines.rend(); ++it) {
        if (std::find(timelines_.begin(), timelines_.end(), *it) == timelines_.end())
            continue;
        (*it)->advance(1, false);
    }
}

void MovieHost::renderViews()
{
    for (display::DisplayList* list : lists_)
        list->calc();
}

} // namespace platform
