#pragma once

// Script values for the extension host's tests: doubles, strings and objects (plain, Array,
// Vector, BitmapData) owned by the fake and tagged as the VM tags them. Main-thread messages
// queue until the test runs them.

#include "extensions/ScriptValueHost.h"

#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace extensions::testing {

struct FakeObject
{
    enum Kind { Plain, Array, Vector, Bitmap, Throwing };
    Kind kind = Plain;
    std::vector<vm::Atom> elements;
    // BitmapData: pixels, their signed row stride, and whether a lock succeeds.
    uint32_t width = 0;
    uint32_t height = 0;
    int32_t stride = 0;
    bool transparent = true;
    bool lockable = true;
    std::vector<uint32_t> pixels;
    int locks = 0;
};

class FakeScriptValues final : public ScriptValueHost
{
public:
    vm::Atom number(double value);
    vm::Atom string(const std::string& text);
    vm::Atom object(FakeObject::Kind kind, std::vector<vm::Atom> elements = {});
    vm::Atom bitmap(uint32_t width, uint32_t height, bool bottomUp = false);
    static FakeObject& objectOf(vm::Atom value);
    static std::string textOf(vm::Atom value);

    // Runs the queued main-thread messages.
    void runMessages();

    std::vector<std::string> statusEvents;
    int pinned = 0;
    bool acceptsMessages = true;

    double doubleValue(vm::Atom value) override;
    vm::Atom newDouble(double number) override { return this->number(number); }
    bool isString(vm::Atom) override { return true; }
    std::string stringToUtf8(vm::Atom value) override { return textOf(value); }
    Outcome newString(const char* text, size_t length, vm::Atom& out) override;
    ArrayKind arrayKind(ExtensionContextObject& context, vm::Atom value, bool& raised) override;
    Outcome arrayLength(ExtensionContextObject& context, vm::Atom array, uint32_t& out) override;
    Outcome arrayElement(ExtensionContextObject& context, vm::Atom array, uint32_t index, vm::Atom& out) override;
    BitmapCheck checkBitmap(ExtensionContextObject& context, vm::Atom value) override;
    bool lockBitmap(vm::Atom bitmap, LockedPixels& out) override;
    void unlockBitmap(vm::Atom bitmap) override;
    void pin(vm::Atom) override { ++pinned; }
    void unpin(vm::Atom) override { --pinned; }
    bool postToMainThread(std::function<void()> work) override;
    void dispatchStatus(ExtensionContextObject& context, const std::string& code, const std::string& level) override;

private:
    std::deque<double> doubles_;
    std::deque<std::string> strings_;
    std::deque<FakeObject> objects_;
    std::mutex lock_;
    std::vector<std::function<void()>> messages_;
};

} // namespace extensions::testing
