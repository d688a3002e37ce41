#include "api/natives/loader/LoaderObject.h"

#include "api/natives/display/ContainerNatives.h"
#include "api/natives/loader_info/LoaderInfoObject.h"

#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "gc/GC.h"
#include "player/core/CorePlayer.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <string>

namespace api {

namespace {

constexpr int32_t kShareableBytes = 3735;
constexpr int32_t kEmptyBytes = 2100;
constexpr int32_t kNoStreamOpen = 2029;
// Loaded movies place their roots at depths no level or timeline uses, each its own, before the
// root moves under its loader.
constexpr int32_t kFirstLoadedMovieDepth = 0x7EFFFFFD;
constexpr int32_t kLoadedMovieDepths = 0x00FFFFFF;

int32_t nextLoadedMovieDepth()
{
    static int32_t serial = 0;
    serial = (serial + 1) % kLoadedMovieDepths;
    return kFirstLoadedMovieDepth + serial;
}

} // namespace

LoaderObject::~LoaderObject()
{
    gc::RCObject::clearSlot(&info_);
    gc::RCObject::clearSlot(&content_);
    gc::RCObject::clearSlot(&uncaughtErrorEvents_);
}

void LoaderObject::ctor()
{
    ensureNode(display::SCharacter::Sprite);
    if (!info_)
        gc::GC::writeBarrierRC(collector(), this, &info_,
                               static_cast<vm::VMObject*>(LoaderInfoObject::create(playerToplevel(), nullptr, this)));
}

LoaderInfoObject* LoaderObject::info() const
{
    return static_cast<LoaderInfoObject*>(info_);
}

vm::VMObject* LoaderObject::get_contentLoaderInfo() const
{
    return info_;
}

void LoaderObject::_setUncaughtErrorEvents(vm::VMObject* value)
{
    gc::GC::writeBarrierRC(collector(), this, &uncaughtErrorEvents_, value);
}

void LoaderObject::_loadBytes(vm::VMObject* bytes)
{
    player::PlayerToplevel* top = playerToplevel();
    info()->reset();
    bytesLoaded_ = bytesTotal_ = 0;
    top->checkNullArgument(bytes, "bytes");
    vm::ByteArray& data = static_cast<vm::ByteArrayObject*>(bytes)->bytes();
    if (data.isShareable())
        top->throwArgumentError(kShareableBytes);
    unloadContent();
    if (data.length() == 0)
        top->throwArgumentError(kEmptyBytes);

    player::CorePlayer& player = playerCore()->player();
    display::ScriptPlayer* movie = player.newLoaderContentMovie(nextLoadedMovieDepth());
    display::ScriptPlayer* caller = playerCore()->runningMovie();
    const std::string url = caller ? caller->resolvedUrl() : std::string();
    movie->setUrls(url, url);
    movie->setLoaderInfo(info());
    info()->bind(movie, this);
    state_ = kLoading;
    // Fed whole, now: the total, the data in one block, the end.
    const int32_t length = int32_t(data.length());
    movie->setBytesTotal(length);
    movie->pushData(data.data(), length, true);
    movie->streamComplete();
    movie->streamDone(1, caller ? caller->version() : 0);
}

void LoaderObject::_unload(bool, bool)
{
    info()->reset();
    unloadContent();
    state_ = kIdle;
}

void LoaderObject::_close()
{
    toplevel()->throwError(vm::kClassIOError, kNoStreamOpen);
}

void LoaderObject::unloadContent()
{
    if (!content_)
        return;
    vm::VMObject* content = content_;
    gc::GC::writeBarrierRC(collector(), this, &content_, static_cast<vm::VMObject*>(nullptr));
    info()->dispatchSimpleEvent(core()->internStringLatin1("unload"), false, false);
    auto* shown = static_cast<DisplayObject*>(content);
    if (shown->node() && node() && shown->node()->parent == node())
        ContainerNatives::removeChild(this, content);
}

void LoaderObject::setBytesTotal(int32_t total)
{
    bytesTotal_ = uint32_t(std::max(total, 0));
    dispatchProgress();
}

void LoaderObject::progress(int32_t bytes)
{
    bytesLoaded_ += uint32_t(std::max(bytes, 0));
    dispatchProgress();
}

void LoaderObject::dispatchProgress()
{
    info()->dispatchProgressEvent(core()->internStringLatin1("progress"), false, false, bytesLoaded_, bytesTotal_);
}

void LoaderObject::dataComplete()
{
    if (state_ == kInitialised) {
        completeLoad();
        return;
    }
    state_ = kDataComplete;
}

void LoaderObject::completeLoad()
{
    state_ = kIdle;
    info()->dispatchSimpleEvent(core()->internStringLatin1("complete"), false, false);
}

void LoaderObject::failed(int32_t errorId, const std::string& url)
{
    state_ = kIdle;
    vm::String* text = core()->internStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size()));
    info()->dispatchIOErrorEvent(core()->internStringLatin1("ioError"), false, false, errorId, text);
}

void LoaderObject::contentReady(display::SObject* root)
{
    DisplayObject* content = DisplayObject::of(root);
    if (!content || content == content_)
        return;
    unloadContent();
    gc::GC::writeBarrierRC(collector(), this, &content_, static_cast<vm::VMObject*>(content));
    ContainerNatives::addChild(this, content);
    const bool dataIn = state_ == kDataComplete;
    state_ = kInitialised;
    info()->init();
    if (dataIn)
        completeLoad();
}

} // namespace api
