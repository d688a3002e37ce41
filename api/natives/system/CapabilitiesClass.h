#pragma once

#include "vm/objects/ClassClosure.h"

#include <cstdint>
#include <memory>

namespace vm {
class ArrayObject;
}

namespace api {

class CapabilitiesPlatform;

// The class object of Capabilities: every getter reads one member of the player's capabilities
// record (the legacy globals' System.capabilities) under the caller's security context. A
// missing or mistyped member never raises: false, null or 0.
class CapabilitiesClass : public vm::ClassClosure {
public:
    explicit CapabilitiesClass(vm::VTable* classVTable);
    ~CapabilitiesClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);

    bool readBoolean(const char* name);
    vm::String* readString(const char* name);
    double readNumber(const char* name);

    bool get_isEmbeddedInQuirefold() { return readBoolean("isEmbeddedInQuirefold"); }
    bool get_hasEmbeddedVideo() { return readBoolean("hasEmbeddedVideo"); }
    bool get_hasAudio() { return readBoolean("hasAudio"); }
    bool get_avHardwareDisable() { return readBoolean("avHardwareDisable"); }
    bool get_hasAccessibility() { return readBoolean("hasAccessibility"); }
    bool get_hasAudioEncoder() { return readBoolean("hasAudioEncoder"); }
    bool get_hasMP3() { return readBoolean("hasMP3"); }
    bool get_hasPrinting();
    bool get_hasScreenBroadcast() { return readBoolean("hasScreenBroadcast"); }
    bool get_hasScreenPlayback() { return readBoolean("hasScreenPlayback"); }
    bool get_hasStreamingAudio() { return readBoolean("hasStreamingAudio"); }
    bool get_hasStreamingVideo() { return readBoolean("hasStreamingVideo"); }
    bool get_hasVideoEncoder() { return readBoolean("hasVideoEncoder"); }
    bool get_isDebugger() { return readBoolean("isDebugger"); }
    bool get_localFileReadDisable() { return readBoolean("localFileReadDisable"); }
    vm::String* get_language() { return readString("language"); }
    vm::String* get_manufacturer() { return readString("manufacturer"); }
    vm::String* get_os() { return readString("os"); }
    vm::String* get_cpuArchitecture() { return readString("cpuArchitecture"); }
    vm::String* get_playerType() { return readString("playerType"); }
    vm::String* get_serverString() { return readString("serverString"); }
    vm::String* get_version() { return readString("version"); }
    vm::String* get_screenColor() { return readString("screenColor"); }
    double get_pixelAspectRatio() { return readNumber("pixelAspectRatio"); }
    double get_screenDPI() { return readNumber("screenDPI"); }
    double get_screenResolutionX() { return readNumber("screenResolutionX"); }
    double get_screenResolutionY() { return readNumber("screenResolutionY"); }
    vm::String* get_touchscreenType();
    bool get_hasIME() { return readBoolean("hasIME"); }
    bool get_hasTLS() { return readBoolean("hasTLS"); }
    vm::String* get_maxLevelIDC() { return readString("maxLevelIDC"); }
    bool get_supports32BitProcesses() { return readBoolean("supports32BitProcesses"); }
    bool get_supports64BitProcesses() { return readBoolean("supports64BitProcesses"); }
    uint32_t get__internal() { return uint32_t(int64_t(readNumber("_internal"))); }
    bool hasMultiChannelAudio(vm::String*) { return false; }
    // The preferred languages as Strings; elements that are no strings are skipped.
    vm::ArrayObject* get_languages();

private:
    std::unique_ptr<CapabilitiesPlatform> platform_;
};

} // namespace api
