#include "api/natives/media/SoundTransformObject.h"

#include <cmath>

namespace api {

SoundTransformObject::SoundTransformObject(vm::VTable* vtable, vm::VMObject* delegate) : vm::VMObject(vtable, delegate) {}

double SoundTransformObject::pan() const
{
    if (values_.leftToRight == 0 && values_.rightToLeft == 0)
        return 1 - values_.leftToLeft * values_.leftToLeft;
    return 0;
}

void SoundTransformObject::setPan(double pan)
{
    values_.leftToLeft = std::sqrt(1 - pan);
    values_.leftToRight = 0;
    values_.rightToRight = std::sqrt(1 + pan);
    values_.rightToLeft = 0;
}

} // namespace api
