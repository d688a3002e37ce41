#pragma once

#include "vm/core/Atom.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace extensions {

class ExtensionContextObject;

// Pixels of a locked BitmapData: rows of 32-bit pixels; a negative stride stores rows bottom-up.
struct LockedPixels
{
    uint32_t width = 0;
    uint32_t height = 0;
    bool transparent = false;
    int32_t stride = 0;
    uint32_t* rows = nullptr;
};

// What the extension host needs of the script engine and the player. The script layer implements
// it; the host itself stays below the VM objects and the player. Operations that run script code
// report a raised exception by their result instead of throwing.
class ScriptValueHost
{
public:
    enum class Outcome { Ok, Exception, RangeError };
    enum class ArrayKind { None, Array, Vector };
    enum class BitmapCheck { Bitmap, NotBitmap, Exception };

    virtual ~ScriptValueHost() = default;

    // The number of a boxed double (a value tagged as double).
    virtual double doubleValue(vm::Atom value) = 0;
    virtual vm::Atom newDouble(double number) = 0;
    virtual bool isString(vm::Atom value) = 0;
    virtual std::string stringToUtf8(vm::Atom value) = 0;
    virtual Outcome newString(const char* text, size_t length, vm::Atom& out) = 0;

    virtual ArrayKind arrayKind(ExtensionContextObject& context, vm::Atom value, bool& raised) = 0;
    virtual Outcome arrayLength(ExtensionContextObject& context, vm::Atom array, uint32_t& out) = 0;
    virtual Outcome arrayElement(ExtensionContextObject& context, vm::Atom array, uint32_t index, vm::Atom& out) = 0;

    virtual BitmapCheck checkBitmap(ExtensionContextObject& context, vm::Atom value) = 0;
    // Gives the bitmap pixels of its own and locks them; false when it has none or they cannot be locked.
    virtual bool lockBitmap(vm::Atom bitmap, LockedPixels& out) = 0;
    virtual void unlockBitmap(vm::Atom bitmap) = 0;
    // Keeps a heap value alive while extension code holds it.
    virtual void pin(vm::Atom) {}
    virtual void unpin(vm::Atom) {}

    // Runs the work later on the player's main thread; callable from any thread. False when the
    // player takes no more messages.
    virtual bool postToMainThread(std::function<void()> work) = 0;
    // Dispatches the "status" StatusEvent on the context's script object.
    virtual void dispatchStatus(ExtensionContextObject& context, const std::string& code, const std::string& level) = 0;
};

} // namespace extensions
