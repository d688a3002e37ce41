#pragma once

#include "vm/objects/ClassClosure.h"

#include <memory>

namespace display {
class ScriptPlayer;
}

namespace vm {
class ArrayObject;
}

namespace api {

class MicrophoneDirectory;

// The class object of Microphone: hands out script microphones from its directory, which the
// player's platform factory makes on first use. Microphones are always supported; no enhanced
// microphone exists.
class MicrophoneClass : public vm::ClassClosure {
public:
    static constexpr int32_t kClassId = 407;

    explicit MicrophoneClass(vm::VTable* classVTable);
    ~MicrophoneClass() override;
    static vm::ClassClosure* create(vm::VTable* classVTable, vm::ClassClosure* base);
    static vm::VMObject* createInstance(vm::ClassClosure* classObject);

    // --- static natives ---
    vm::VMObject* getMicrophone(int32_t index);
    vm::VMObject* getEnhancedMicrophone(int32_t) { return nullptr; }
    vm::ArrayObject* get_names();
    bool get_isSupported() { return true; }

    MicrophoneDirectory& directory();
    // Without a directory no microphone was handed out, so none plays into the movie.
    void releaseLoopback(display::ScriptPlayer* movie);

private:
    std::unique_ptr<MicrophoneDirectory> directory_;
};

} // namespace api
