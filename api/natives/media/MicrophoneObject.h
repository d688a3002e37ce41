#pragma once

#include "api/natives/events/EventDispatcherObject.h"

#include <cstdint>

namespace vm {
class ByteArrayObject;
}

namespace api {

class MicrophoneInstance;

// A script Microphone: a face over one microphone instance of the player. Without an instance
// (one made by script, or after the player let its microphones go) the getters answer 0, false
// or null and the setters do nothing.
class MicrophoneObject : public EventDispatcherObject {
public:
    MicrophoneObject(vm::VTable* vtable, vm::VMObject* delegate);
    ~MicrophoneObject() override;

    void attach(MicrophoneInstance* instance) { instance_ = instance; }
    void detachInstance() { instance_ = nullptr; }
    MicrophoneInstance* instance() const { return instance_; }
    bool hasSampleDataListener();
    // The array every "sampleData" event carries, made on first use.
    vm::ByteArrayObject* sampleDataArray();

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
    void sampleDeliveryChanged(vm::String* type);

    MicrophoneInstance* instance_ = nullptr;
    vm::ByteArrayObject* sampleData_ = nullptr;
};

} // namespace api
