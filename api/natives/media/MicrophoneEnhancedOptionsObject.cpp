#include "api/natives/media/MicrophoneEnhancedOptionsObject.h"

#include "gc/GC.h"
#include "gc/RCObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

#include <initializer_list>

namespace api {

MicrophoneEnhancedOptionsObject::MicrophoneEnhancedOptionsObject(vm::VTable* vtable, vm::VMObject* delegate)
    : vm::VMObject(vtable, delegate)
{
}

MicrophoneEnhancedOptionsObject::~MicrophoneEnhancedOptionsObject()
{
    gc::RCObject::clearSlot(&mode_);
}

vm::String* MicrophoneEnhancedOptionsObject::get_mode()
{
    return mode_ ? mode_ : core()->internStringLatin1("fullDuplex");
}

void MicrophoneEnhancedOptionsObject::set_mode(vm::String* mode)
{
    if (!mode)
        return;
    for (const char* name : {"fullDuplex", "halfDuplex", "headset", "speakerMute", "off"}) {
        if (mode->equalsLatin1(name)) {
            gc::GC::writeBarrierRC(collector(), this, &mode_, mode);
            return;
        }
    }
}

void MicrophoneEnhancedOptionsObject::set_echoPath(int32_t echoPath)
{
    if (echoPath == 128 || echoPath == 256)
        echoPath_ = echoPath;
}

} // namespace api
