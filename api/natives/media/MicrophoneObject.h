#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>
#include <memory>

namespace api {

struct NativeMicrophone;

// A script Microphone: a face over one microphone of the player's list. Once the device is gone
// the getters answer 0, false or null and the setters do nothing.
class MicrophoneObject : public EventDispatcherObject {
public:
    MicrophoneObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~MicrophoneObject() override;

    void attach(const std::shared_ptr<NativeMicrophone>& microphone) { microphone_ = microphone; }

    // --- natives ---
    double get_gain();
    void set_gain(double gain);
    int32_t get_rate();
    void set_rate(int32_t rate);
    // TypeError 2007 for null; an unknown codec is an "error" event on this object and changes nothing.
    vm::String* get_codec();
    void set_codec(vm::String* codec);
    int32_t get_framesPerPacket();
    void set_framesPerPacket(int32_t frames);
    int32_t get_encodeQuality();
    void set_encodeQuality(int32_t quality);
    int32_t get_noiseSuppressionLevel();
    void set_noiseSuppressionLevel(int32_t level);
    bool get_enableVAD();
    void set_enableVAD(bool enable);
    void setSilenceLevel(double silenceLevel, int32_t timeout);
    double get_silenceLevel();
    int32_t get_silenceTimeout();
    void setUseEchoSuppression(bool useEchoSuppression);
    bool get_useEchoSuppression();
    // -1 while muted.
    double get_activityLevel();
    // Muted while the user denies the application recording.
    bool get_muted();
    int32_t get_index();
    vm::String* get_name();
    // A new SoundTransform at every read.
    vm::VMObject* get_soundTransform();
    void set_soundTransform(vm::VMObject* transform);
    // The running movie is linked once, however often it asks.
    void setLoopBack(bool state);
    vm::VMObject* get_enhancedOptions() { return nullptr; }
    void set_enhancedOptions(vm::VMObject*) {}

    void listenerAdded(vm::String* type) override;
    void listenerRemoved(vm::String* type) override;

private:
    std::shared_ptr<NativeMicrophone> microphone() const { return microphone_.lock(); }
    void sampleDeliveryChanged(vm::String* type);

    std::weak_ptr<NativeMicrophone> microphone_;
};

} // namespace api
