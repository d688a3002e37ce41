#pragma once

#include "vm/objects/VMObject.h"

#include <cstdint>

namespace api {

// The echo-cancelling options of an enhanced microphone: values outside the accepted ones are
// ignored, never refused.
class MicrophoneEnhancedOptionsObject : public vm::VMObject {
public:
    MicrophoneEnhancedOptionsObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~MicrophoneEnhancedOptionsObject() override;

    vm::String* get_mode();
    // One of the MicrophoneEnhancedMode texts, case kept; anything else leaves the mode.
    void set_mode(vm::String* mode);
    int32_t get_echoPath() { return echoPath_; }
    // 128 or 256.
    void set_echoPath(int32_t echoPath);
    bool get_nonLinearProcessing() { return nonLinearProcessing_; }
    void set_nonLinearProcessing(bool on) { nonLinearProcessing_ = on; }
    bool get_autoGain() { return false; }
    void set_autoGain(bool) {}
    int32_t get_isVoiceDetected() { return isVoiceDetected_; }
    void set_isVoiceDetected(int32_t detected) { isVoiceDetected_ = detected; }

private:
    vm::String* mode_ = nullptr;
    int32_t echoPath_ = 128;
    bool nonLinearProcessing_ = true;
    int32_t isVoiceDetected_ = -1;
};

} // namespace api
