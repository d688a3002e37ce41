#include "api/natives/system/ClipboardObject.h"

#include "api/natives/display/BitmapDataObject.h"
#include "api/natives/net/NetText.h"
#include "api/natives/system/FilePromisePath.h"
#include "api/natives/system/PlatformClipboard.h"
#include "api/natives/system/PlatformFactory.h"
#include "display/ScriptPlayer.h"
#include "player/core/script/PlayerCodeContext.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/PlayerSystemServices.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "vm/bytes/ByteArray.h"
#include "vm/bytes/ByteArrayObject.h"
#include "vm/core/Exception.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/core/VMCore.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

namespace api {

namespace {

player::PlayerToplevel* clipboardToplevelOf(vm::VMObject* object)
{
    return static_cast<player::PlayerToplevel*>(object->toplevel());
}

std::unique_ptr<PlatformClipboard> makePlatformClipboard(vm::VMObject* owner, bool isPrivate)
{
    return PlatformFactory::of(clipboardToplevelOf(owner)->playerCore()->player()).makeClipboard(isPrivate);
}

vm::VMObject* constructBuiltin(vm::Toplevel* toplevel, int32_t classId)
{
    vm::ClassClosure* type = toplevel->getClass(classId);
    vm::Atom argv[1] = {type->toAtom()};
    return static_cast<vm::VMObject*>(vm::atomPointer(type->construct(0, argv)));
}

} // namespace

// Calls a script handler with no arguments and a null receiver, and hands its result to the
// store when there is one. What either throws is dropped: the read that asked for the data goes on
// with what is stored.
class ClipboardObject::ScriptHandler final : public ClipboardDataHandler {
public:
    ScriptHandler(ClipboardObject* owner, vm::VMObject* function, StoreData store)
        : owner_(owner), function_(function), store_(std::move(store))
    {
    }

    void run() override
    {
        auto* core = static_cast<player::PlayerQvmCore*>(owner_->core());
        player::PlayerQvmCore::ScriptEntry entry(core);
        vm::TryFrame region(core);
        region.catchAction = vm::TryFrame::kCatchHere;
        try {
            vm::Atom argv[1] = {vm::kNullObjectAtom};
            const vm::Atom data = function_->call(0, argv);
            if (store_) {
                owner_->handlerStoringData_ = true;
                store_(data);
            }
            owner_->handlerStoringData_ = false;
            region.leave();
        } catch (const vm::ScriptUnwind&) {
            owner_->handlerStoringData_ = false;
            region.beginCatch();
        }
    }

private:
    // Both stay reachable through the clipboard, which owns the platform storage keeping this.
    ClipboardObject* owner_;
    vm::VMObject* function_;
    StoreData store_;
};

ClipboardObject::ClipboardObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate)
{
    player::PlayerToplevel* toplevel = clipboardToplevelOf(this);
    auto* core = static_cast<player::PlayerQvmCore*>(this->core());
    if (auto* context = static_cast<player::PlayerCodeContext*>(core->findCurrentCodeContext()); context && context->movie())
        swfVersion_ = context->movie()->swfVersion();
    gc::GC::writeBarrierRC(collector(), this, &references_, constructBuiltin(toplevel, vm::kClassObject));
    gc::GC::writeBarrierRC(collector(), this, &handlers_, constructBuiltin(toplevel, vm::kClassArray));
    platform_ = makePlatformClipboard(this, true);
}

ClipboardObject::~ClipboardObject()
{
    platform_.reset();
    gc::RCObject::clearSlot(&references_);
    gc::RCObject::clearSlot(&handlers_);
    gc::RCObject::clearSlot(&promises_);
}

void ClipboardObject::becomeGeneral()
{
    platform_ = makePlatformClipboard(this, false);
}

void ClipboardObject::checkRead()
{
    if (platform_->isPrivate())
        return;
    player::PlayerToplevel* toplevel = clipboardToplevelOf(this);
    if (PlatformFactory::of(toplevel->playerCore()->player()).pasteWindowOpen())
        return;
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (services && services->sandboxType(toplevel->currentSecurityContext()) == player::PlayerSystemServices::kApplication)
        return;
    toplevel->throwError(vm::kClassSecurityError, kReadRefused);
}

void ClipboardObject::checkWrite()
{
    if (platform_->isPrivate() || handlerStoringData_)
        return;
    player::PlayerToplevel* toplevel = clipboardToplevelOf(this);
    player::PlayerSystemServices* services = toplevel->systemServices();
    if (services) {
        player::SecurityContext* context = toplevel->currentSecurityContext();
        if (services->isPrivilegedContext(context) || services->sandboxType(context) == player::PlayerSystemServices::kApplication)
            return;
    }
    toplevel->throwError(vm::kClassSecurityError, kWriteRefused);
}

std::string ClipboardObject::requiredText(vm::String* value, const char* name)
{
    clipboardToplevelOf(this)->checkNullArgument(value, name);
    return NetText::utf8Of(value);
}

vm::VMObject* ClipboardObject::newByteArray(const std::vector<uint8_t>& bytes)
{
    auto* array = static_cast<vm::ByteArrayObject*>(constructBuiltin(toplevel(), vm::kClassByteArray));
    if (!bytes.empty())
        array->bytes().write(bytes.data(), uint32_t(bytes.size()));
    array->bytes().setPosition(0);
    return array;
}

std::vector<uint8_t> ClipboardObject::bytesOf(vm::VMObject* byteArray)
{
    const vm::ByteArray& bytes = static_cast<vm::ByteArrayObject*>(byteArray)->bytes();
    return std::vector<uint8_t>(bytes.data(), bytes.data() + bytes.length());
}

bool ClipboardObject::get_alive()
{
    return platform_->alive;
}

bool ClipboardObject::get_canReadContents()
{
    return platform_->canRead;
}

bool ClipboardObject::get_canWriteContents()
{
    return platform_->canWrite;
}

vm::ArrayObject* ClipboardObject::get_formats()
{
    auto* list = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray();
    for (const std::string& format : platform_->formats())
        list->pushElement(NetText::stringOf(core(), format)->toAtom());
    return list;
}

void ClipboardObject::clear()
{
    checkWrite();
    platform_->clear();
}

void ClipboardObject::clearData(vm::String* format)
{
    checkWrite();
    platform_->clearData(requiredText(format, "format"));
}

void ClipboardObject::nativeSetHandler(vm::String* format, vm::VMObject* handler)
{
    checkWrite();
    const std::string name = requiredText(format, "format");
    clipboardToplevelOf(this)->checkNullArgument(handler, "handler");
    static_cast<vm::ArrayObject*>(handlers_)->pushElement(handler->toAtom());
    platform_->setHandler(name, std::make_shared<ScriptHandler>(this, handler, nullptr));
}

void ClipboardObject::setStoringHandler(vm::String* nativeFormat, vm::VMObject* handler, StoreData store, vm::Atom keep)
{
    checkWrite();
    const std::string name = requiredText(nativeFormat, "format");
    clipboardToplevelOf(this)->checkNullArgument(handler, "handler");
    auto* kept = static_cast<vm::ArrayObject*>(handlers_);
    kept->pushElement(handler->toAtom());
    kept->pushElement(keep);
    platform_->setHandler(name, std::make_shared<ScriptHandler>(this, handler, std::move(store)));
}

vm::String* ClipboardObject::getString()
{
    checkRead();
    const std::optional<std::string> text = platform_->getString();
    return text ? NetText::stringOf(core(), *text) : nullptr;
}

vm::String* ClipboardObject::getHTML()
{
    checkRead();
    const std::optional<std::string> text = platform_->getHTML();
    return text ? NetText::stringOf(core(), *text) : nullptr;
}

vm::VMObject* ClipboardObject::getRTF()
{
    checkRead();
    const std::optional<std::vector<uint8_t>> bytes = platform_->getRTF();
    return bytes ? newByteArray(*bytes) : nullptr;
}

vm::String* ClipboardObject::getURL()
{
    checkRead();
    const std::optional<std::string> text = platform_->getURL();
    return text ? NetText::stringOf(core(), *text) : nullptr;
}

vm::Atom ClipboardObject::getObjectReference(vm::String* format)
{
    checkRead();
    clipboardToplevelOf(this)->checkNullArgument(format, "format");
    if (!platform_->hasObjectReference(NetText::utf8Of(format)))
        return vm::kUndefinedAtom;
    return toplevel()->getPublicProperty(references_->toAtom(), format);
}

vm::VMObject* ClipboardObject::getByteArray(vm::String* format)
{
    checkRead();
    const std::optional<std::vector<uint8_t>> bytes = platform_->getByteArray(requiredText(format, "format"));
    return bytes ? newByteArray(*bytes) : nullptr;
}

void ClipboardObject::putString(vm::String* text)
{
    checkWrite();
    platform_->putString(requiredText(text, "string"));
}

void ClipboardObject::putHTML(vm::String* html)
{
    checkWrite();
    platform_->putHTML(requiredText(html, "html"));
}

void ClipboardObject::putRTF(vm::VMObject* rtf)
{
    checkWrite();
    clipboardToplevelOf(this)->checkNullArgument(rtf, "rtf");
    platform_->putRTF(bytesOf(rtf));
}

void ClipboardObject::putURL(vm::String* url)
{
    checkWrite();
    platform_->putURL(requiredText(url, "url"));
}

void ClipboardObject::putObjectReference(vm::String* format, vm::Atom object)
{
    checkWrite();
    const std::string name = requiredText(format, "format");
    platform_->putObjectReference(name);
    if (platform_->hasObjectReference(name))
        toplevel()->setPublicProperty(references_->toAtom(), format, object);
}

void ClipboardObject::putByteArray(vm::String* format, vm::VMObject* bytes)
{
    checkWrite();
    const std::string name = requiredText(format, "format");
    clipboardToplevelOf(this)->checkNullArgument(bytes, "bytes");
    platform_->putByteArray(name, bytesOf(bytes));
}

vm::VMObject* ClipboardObject::getBitmapData()
{
    checkRead();
    return nullptr;
}

void ClipboardObject::putBitmapData(vm::VMObject* bitmapData)
{
    constexpr int32_t kInvalidBitmap = 2015;
    checkWrite();
    clipboardToplevelOf(this)->checkNullArgument(bitmapData, "bitmapData");
    if (!static_cast<BitmapDataObject*>(bitmapData)->bitmap())
        toplevel()->throwArgumentError(kInvalidBitmap);
}

vm::ArrayObject* ClipboardObject::getFileList()
{
    checkRead();
    return nullptr;
}

void ClipboardObject::nativePutFileList(vm::VMObject* osPaths)
{
    checkWrite();
    clipboardToplevelOf(this)->checkNullArgument(osPaths, "osPaths");
}

vm::ArrayObject* ClipboardObject::nativeGetFilePromiseList()
{
    checkRead();
    if (!platform_->isPrivate() || !promises_)
        return nullptr;
    auto* kept = static_cast<vm::ArrayObject*>(promises_);
    auto* list = static_cast<vm::ArrayClass*>(toplevel()->getClass(vm::kClassArray))->newArray();
    for (uint32_t i = 0; i < kept->getLength(); ++i)
        list->pushElement(kept->getUintProperty(i));
    return list;
}

void ClipboardObject::nativePutFilePromiseList(vm::VMObject* filePromises)
{
    checkWrite();
    if (!platform_->isPrivate())
        return;
    clipboardToplevelOf(this)->checkNullArgument(filePromises, "filePromises");
    vm::Toplevel* scope = toplevel();
    vm::String* relativePath = core()->internConstantString("relativePath");
    auto* list = static_cast<vm::ArrayClass*>(scope->getClass(vm::kClassArray))->newArray();
    for (uint32_t i = 0, count = filePromises->getLengthProperty(); i < count; ++i) {
        const vm::Atom wrapper = filePromises->getUintProperty(i);
        vm::Atom self[1] = {wrapper};
        const vm::Atom path = scope->callValue(scope->getPublicProperty(wrapper, relativePath), 0, self);
        if (!isSafeFilePromisePath(core()->atomToStringOrNull(path))) {
            vm::ClassClosure* errorClass = scope->getClass(vm::kClassArgumentError);
            vm::Atom argv[3] = {errorClass->toAtom(), core()->internConstantString("Invalid relativePath")->toAtom(), core()->intToAtom(0)};
            core()->throwAtom(errorClass->construct(2, argv));
        }
        list->pushElement(wrapper);
    }
    if (platform_->supportsFilePromise())
        gc::GC::writeBarrierRC(collector(), this, &promises_, list);
}

bool ClipboardObject::get_supportsFilePromise()
{
    return platform_->isPrivate() && platform_->supportsFilePromise();
}

} // namespace api
