#pragma once

#include "vm/objects/VMObject.h"

namespace api {

// An instance of SoundMixer: the class has static members only, its instances hold nothing.
class SoundMixerObject : public vm::VMObject {
public:
    using vm::VMObject::VMObject;
};

} // namespace api
