#pragma once

#include "vm/objects/VMObject.h"

#include <functional>
#include <memory>
#include <string>

namespace vm {
class ArrayObject;
}

namespace api {

class PlatformClipboard;

// The native half of a Clipboard: its platform storage and the access rules of reads and writes.
// Reads pass on a private clipboard, during a paste and for application content; writes on a
// private clipboard, while a data handler stores its data, and for privileged or application content.
class ClipboardObject : public vm::VMObject {
public:
    static constexpr int32_t kReadRefused = 2179;
    static constexpr int32_t kWriteRefused = 2191;

    ClipboardObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~ClipboardObject() override;

    // The general clipboard gives up its private storage for the system's.
    void becomeGeneral();
    PlatformClipboard& platform() { return *platform_; }

    // --- natives ---
    bool get_alive();
    bool get_canReadContents();
    bool get_canWriteContents();
    vm::ArrayObject* get_formats();
    void clear();
    void clearData(vm::String* format);
    void nativeSetHandler(vm::String* format, vm::VMObject* handler);
    vm::String* getString();
    vm::String* getHTML();
    vm::VMObject* getRTF();
    vm::String* getURL();
    vm::Atom getObjectReference(vm::String* format);
    vm::VMObject* getByteArray(vm::String* format);
    void putString(vm::String* text);
    void putHTML(vm::String* html);
    void putRTF(vm::VMObject* rtf);
    void putURL(vm::String* url);
    void putObjectReference(vm::String* format, vm::Atom object);
    void putByteArray(vm::String* format, vm::VMObject* bytes);
    // The device keeps no bitmaps and no file lists: reads give null, writes are checked and dropped.
    vm::VMObject* getBitmapData();
    void putBitmapData(vm::VMObject* bitmapData);
    vm::ArrayObject* getFileList();
    void nativePutFileList(vm::VMObject* osPaths);
    // Promises stay on private clipboards whose platform takes them; each one's relativePath is
    // checked again before it is kept.
    vm::ArrayObject* nativeGetFilePromiseList();
    void nativePutFilePromiseList(vm::VMObject* filePromises);
    bool get_supportsFilePromise();
    int32_t get_swfVersion() { return swfVersion_; }
    void setHandlerStoringData(bool storing) { handlerStoringData_ = storing; }

    // The script half's deferred rendering: when the item under nativeFormat is read, the handler
    // runs and store gets its result with the handler-stores-data flag set, cleared again however
    // store ends. keep holds what store refers to, for the collector.
    using StoreData = std::function<void(vm::Atom data)>;
    void setStoringHandler(vm::String* nativeFormat, vm::VMObject* handler, StoreData store, vm::Atom keep);

private:
    class ScriptHandler;

    void checkRead();
    void checkWrite();
    std::string requiredText(vm::String* value, const char* name);
    vm::VMObject* newByteArray(const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> bytesOf(vm::VMObject* byteArray);

    std::unique_ptr<PlatformClipboard> platform_;
    bool handlerStoringData_ = false;
    int32_t swfVersion_ = 0;
    // Reference items by format, and the handler functions the platform may call, both kept
    // here so that the collector sees them.
    vm::VMObject* references_ = nullptr;
    vm::VMObject* handlers_ = nullptr;
    vm::VMObject* promises_ = nullptr;
};

} // namespace api
