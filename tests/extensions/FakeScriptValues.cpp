#include "tests/extensions/FakeScriptValues.h"

namespace extensions::testing {

namespace {

template <typename T>
vm::Atom tagged(T* pointer, vm::AtomTag tag)
{
    return reinterpret_cast<vm::Atom>(pointer) | tag;
}

} // namespace

vm::Atom FakeScriptValues::number(double value)
{
    doubles_.push_back(value);
    return tagged(&doubles_.back(), vm::kDoubleTag);
}

vm::Atom FakeScriptValues::string(const std::string& text)
{
    strings_.push_back(text);
    return tagged(&strings_.back(), vm::kStringTag);
}

vm::Atom FakeScriptValues::object(FakeObject::Kind kind, std::vector<vm::Atom> elements)
{
    objects_.emplace_back();
    objects_.back().kind = kind;
    objects_.back().elements = std::move(elements);
    return tagged(&objects_.back(), vm::kObjectTag);
}

vm::Atom FakeScriptValues::bitmap(uint32_t width, uint32_t height, bool bottomUp)
{
    vm::Atom value = object(FakeObject::Bitmap);
    FakeObject& bitmap = objectOf(value);
    bitmap.width = width;
    bitmap.height = height;
    bitmap.stride = bottomUp ? -int32_t(width) : int32_t(width);
    bitmap.pixels.assign(size_t(width) * height, 0);
    return value;
}

FakeObject& FakeScriptValues::objectOf(vm::Atom value)
{
    return *static_cast<FakeObject*>(vm::atomPointer(value));
}

std::string FakeScriptValues::textOf(vm::Atom value)
{
    return *static_cast<std::string*>(vm::atomPointer(value));
}

double FakeScriptValues::doubleValue(vm::Atom value)
{
    return *static_cast<double*>(vm::atomPointer(value));
}

ScriptValueHost::Outcome FakeScriptValues::newString(const char* text, size_t length, vm::Atom& out)
{
    out = string(std::string(text, length));
    return Outcome::Ok;
}

ScriptValueHost::ArrayKind FakeScriptValues::arrayKind(ExtensionContextObject&, vm::Atom value, bool& raised)
{
    FakeObject& object = objectOf(value);
    raised = object.kind == FakeObject::Throwing;
    if (object.kind == FakeObject::Array)
        return ArrayKind::Array;
    return object.kind == FakeObject::Vector ? ArrayKind::Vector : ArrayKind::None;
}

ScriptValueHost::Outcome FakeScriptValues::arrayLength(ExtensionContextObject&, vm::Atom array, uint32_t& out)
{
    out = uint32_t(objectOf(array).elements.size());
    return Outcome::Ok;
}

ScriptValueHost::Outcome FakeScriptValues::arrayElement(ExtensionContextObject&, vm::Atom array, uint32_t index,
                                                        vm::Atom& out)
{
    FakeObject& object = objectOf(array);
    if (index >= object.elements.size()) {
        // A Vector raises RangeError past its end; an Array answers undefined.
        if (object.kind == FakeObject::Vector)
            return Outcome::RangeError;
        out = vm::kUndefinedAtom;
        return Outcome::Ok;
    }
    out = object.elements[index];
    return Outcome::Ok;
}

ScriptValueHost::BitmapCheck FakeScriptValues::checkBitmap(ExtensionContextObject&, vm::Atom value)
{
    FakeObject& object = objectOf(value);
    if (object.kind == FakeObject::Throwing)
        return BitmapCheck::Exception;
    return object.kind == FakeObject::Bitmap ? BitmapCheck::Bitmap : BitmapCheck::NotBitmap;
}

bool FakeScriptValues::lockBitmap(vm::Atom value, LockedPixels& out)
{
    FakeObject& bitmap = objectOf(value);
    if (!bitmap.lockable || bitmap.pixels.empty())
        return false;
    ++bitmap.locks;
    out.width = bitmap.width;
    out.height = bitmap.height;
    out.transparent = bitmap.transparent;
    out.stride = bitmap.stride;
    // Bottom-up rows: the row pointer is the top row, the last one in memory.
    out.rows = bitmap.stride < 0 ? bitmap.pixels.data() + size_t(bitmap.height - 1) * bitmap.width
                                 : bitmap.pixels.data();
    return true;
}

void FakeScriptValues::unlockBitmap(vm::Atom value)
{
    --objectOf(value).locks;
}

bool FakeScriptValues::postToMainThread(std::function<void()> work)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!acceptsMessages)
        return false;
    messages_.push_back(std::move(work));
    return true;
}

void FakeScriptValues::runMessages()
{
    std::vector<std::function<void()>> messages;
    {
        std::lock_guard<std::mutex> guard(lock_);
        messages.swap(messages_);
    }
    for (auto& message : messages)
        message();
}

void FakeScriptValues::dispatchStatus(ExtensionContextObject&, const std::string& code, const std::string& level)
{
    statusEvents.push_back("status " + code + " " + level);
}

} // namespace extensions::testing
