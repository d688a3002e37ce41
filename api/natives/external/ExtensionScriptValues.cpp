#include "api/natives/external/ExtensionScriptValues.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/external/ExtensionContextObject.h"

#include "extensions/ExtensionContextObject.h"
#include "player/core/ASyncManager.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASync.h"
#include "player/core/NetworkASyncMessageImpl.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerToplevel.h"
#include "render/soft/bitmapdata/PlayerBitmapData.h"
#include "render/soft/raster/BitmapSurface.h"

#include "gc/GCRoot.h"
#include "gc/RCObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/Utf8Buffer.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <algorithm>
#include <utility>

namespace api {

// The message target that carries status events onto the player's main thread. The player's
// message manager deletes it, at the latest when the player goes, which may be before the script
// values that hold it are collected: it then clears their pointer.
class ExtensionStatusTarget final : public player::NetworkASync
{
public:
    ExtensionStatusTarget(player::CorePlayer& player, ExtensionStatusTarget** holder)
        : NetworkASync(player.asyncManager(), &player), holder_(holder)
    {
        idle = false;
    }
    ~ExtensionStatusTarget() override
    {
        if (holder_)
            *holder_ = nullptr;
    }
    void retire()
    {
        holder_ = nullptr;
        idle = true;
        close();
    }

private:
    ExtensionStatusTarget** holder_;
};

namespace {

class StatusMessage final : public player::NetworkASyncMessageImpl
{
public:
    explicit StatusMessage(std::function<void()> work) : work_(std::move(work)) {}
    void deliver(player::NetworkASync*) override { work_(); }

private:
    std::function<void()> work_;
};

constexpr int32_t kVectorClasses[] = {vm::kClassVector, vm::kClassVectorObject, vm::kClassVectorInt,
                                      vm::kClassVectorUint, vm::kClassVectorDouble};

// Runs script work in a protected region; the exception it raised, or null.
template <typename Work>
vm::Exception* guarded(vm::VMCore* core, Work&& work)
{
    vm::TryFrame region(core);
    region.catchAction = vm::TryFrame::kCatchHere;
    try {
        work();
        region.leave();
        return nullptr;
    } catch (const vm::ScriptUnwind&) {
        region.beginCatch();
        return core->currentException;
    }
}

vm::VMObject* objectOf(vm::Atom value)
{
    return static_cast<vm::VMObject*>(vm::atomPointer(value));
}

render::BitmapSurface* surfaceOf(vm::Atom bitmap)
{
    render::PlayerBitmapData* data = static_cast<BitmapDataObject*>(objectOf(bitmap))->bitmap();
    if (!data)
        return nullptr;
    data->makeWritable();
    render::BitmapSurface* surface = data->surface();
    return surface && surface->isValid() ? surface : nullptr;
}

} // namespace

ExtensionScriptValues::ExtensionScriptValues(player::PlayerToplevel* toplevel)
    : toplevel_(toplevel), root_(std::make_unique<gc::GCRoot>(toplevel->core()->collector(), nullptr, 0)),
      statusTarget_(new ExtensionStatusTarget(toplevel->playerCore()->player(), &statusTarget_))
{
}

ExtensionScriptValues::~ExtensionScriptValues()
{
    if (statusTarget_)
        statusTarget_->retire();
}

double ExtensionScriptValues::doubleValue(vm::Atom value)
{
    return toplevel_->core()->atomToNumber(value);
}

vm::Atom ExtensionScriptValues::newDouble(double number)
{
    return toplevel_->core()->doubleToAtom(number);
}

bool ExtensionScriptValues::isString(vm::Atom value)
{
    return vm::atomKind(value) == vm::kStringTag && !vm::atomIsNull(value);
}

std::string ExtensionScriptValues::stringToUtf8(vm::Atom value)
{
    vm::Utf8Buffer buffer(static_cast<vm::String*>(vm::atomPointer(value)));
    return std::string(buffer.c_str(), size_t(buffer.length()));
}

ExtensionScriptValues::Outcome ExtensionScriptValues::newString(const char* text, size_t length, vm::Atom& out)
{
    vm::VMCore* core = toplevel_->core();
    vm::String* made = nullptr;
    if (guarded(core, [&] { made = core->newStringUTF8(reinterpret_cast<const uint8_t*>(text), int32_t(length)); }))
        return Outcome::Exception;
    out = made->toAtom();
    return Outcome::Ok;
}

ExtensionScriptValues::ArrayKind ExtensionScriptValues::arrayKind(extensions::ExtensionContextObject&, vm::Atom value,
                                                                   bool& raised)
{
    if (vm::ArrayObject::fromAtom(value))
        return ArrayKind::Array;
    ArrayKind kind = ArrayKind::None;
    raised = guarded(toplevel_->core(), [&] {
                 for (int32_t id : kVectorClasses) {
                     vm::ClassClosure* type = toplevel_->getClass(id);
                     if (type && toplevel_->atomIsType(value, type->instanceTraits())) {
                         kind = ArrayKind::Vector;
                         return;
                     }
                 }
             }) != nullptr;
    return kind;
}

ExtensionScriptValues::Outcome ExtensionScriptValues::arrayLength(extensions::ExtensionContextObject&, vm::Atom array,
                                                                  uint32_t& out)
{
    if (guarded(toplevel_->core(), [&] { out = objectOf(array)->getLengthProperty(); }))
        return Outcome::Exception;
    return Outcome::Ok;
}

ExtensionScriptValues::Outcome ExtensionScriptValues::arrayElement(extensions::ExtensionContextObject&, vm::Atom array,
                                                                   uint32_t index, vm::Atom& out)
{
    vm::Exception* raised = guarded(toplevel_->core(), [&] { out = objectOf(array)->getUintProperty(index); });
    if (!raised)
        return Outcome::Ok;
    vm::ClassClosure* rangeError = toplevel_->getClass(vm::kClassRangeError);
    return rangeError && toplevel_->atomIsType(raised->value, rangeError->instanceTraits()) ? Outcome::RangeError
                                                                                           : Outcome::Exception;
}

ExtensionScriptValues::BitmapCheck ExtensionScriptValues::checkBitmap(extensions::ExtensionContextObject&,
                                                                      vm::Atom value)
{
    bool bitmap = false;
    if (guarded(toplevel_->core(),
                [&] { bitmap = EventDispatcherObject::isInstanceOfClassNamed(objectOf(value), "skellan.display.BitmapData"); }))
        return BitmapCheck::Exception;
    return bitmap ? BitmapCheck::Bitmap : BitmapCheck::NotBitmap;
}

bool ExtensionScriptValues::lockBitmap(vm::Atom bitmap, extensions::LockedPixels& out)
{
    auto* object = static_cast<BitmapDataObject*>(objectOf(bitmap));
    render::BitmapSurface* surface = surfaceOf(bitmap);
    if (!surface || !surface->lockPixels())
        return false;
    const int32_t wordsPerRow = surface->rowBytes() / 4;
    out.width = uint32_t(surface->width());
    out.height = uint32_t(surface->height());
    out.transparent = object->bitmap()->transparent();
    // Rows stored bottom-up run towards lower addresses from the top row.
    out.stride = surface->bottomUp() ? -wordsPerRow : wordsPerRow;
    out.rows = reinterpret_cast<uint32_t*>(surface->rowAddress(0));
    return true;
}

void ExtensionScriptValues::unlockBitmap(vm::Atom bitmap)
{
    render::PlayerBitmapData* data = static_cast<BitmapDataObject*>(objectOf(bitmap))->bitmap();
    if (data && data->surface())
        data->surface()->unlockPixels();
}

void ExtensionScriptValues::pin(vm::Atom value)
{
    if (vm::atomIsCounted(value))
        static_cast<gc::RCObject*>(vm::atomPointer(value))->incrementRef();
    pinned_.push_back(value);
    root_->setRange(pinned_.data(), pinned_.size() * sizeof(vm::Atom));
}

void ExtensionScriptValues::unpin(vm::Atom value)
{
    auto found = std::find(pinned_.begin(), pinned_.end(), value);
    if (found == pinned_.end())
        return;
    pinned_.erase(found);
    root_->setRange(pinned_.empty() ? nullptr : pinned_.data(), pinned_.size() * sizeof(vm::Atom));
    if (vm::atomIsCounted(value))
        static_cast<gc::RCObject*>(vm::atomPointer(value))->decrementRef();
}

bool ExtensionScriptValues::postToMainThread(std::function<void()> work)
{
    if (!statusTarget_)
        return false;
    player::CorePlayer* player = statusTarget_->player;
    if (statusTarget_->closed || !player || player->destroying)
        return false;
    statusTarget_->postMessageIfRegistered(new StatusMessage(std::move(work)), statusTarget_->id);
    return true;
}

void ExtensionScriptValues::dispatchStatus(extensions::ExtensionContextObject& context, const std::string& code,
                                           const std::string& level)
{
    auto* object = static_cast<ExtensionContextObject*>(context.scriptObject);
    if (!object)
        return;
    vm::VMCore* core = toplevel_->core();
    object->dispatchStatusEvent(core->internStringLatin1("status"), false, false,
                                core->newStringUTF8(reinterpret_cast<const uint8_t*>(code.data()), int32_t(code.size())),
                                core->newStringUTF8(reinterpret_cast<const uint8_t*>(level.data()), int32_t(level.size())));
}

} // namespace api
