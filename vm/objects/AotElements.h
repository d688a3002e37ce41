#pragma once

// The element operations of compiled code on values it knows to be typed vectors or Arrays: reads,
// stores and single pushes. They are inline, so that an element loop makes no call per element
// while the index lies within the length (or a push fits the room); anything else goes out of line
// with the same checks and errors: RangeError 1125 outside a vector's length, RangeError 1126 for a
// push onto a fixed vector, TypeError 1009 for null.

#include "vm/objects/AotInterface.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/DoubleVectorObject.h"
#include "vm/objects/IntVectorObject.h"
#include "vm/objects/UIntVectorObject.h"

namespace vm {

namespace aotelements {

template <class Owner>
Owner* nonNull(MethodFrame* frame, Owner* owner)
{
    if (!owner)
        aotThrowNullPointer(aotEnvOf(frame));
    return owner;
}

} // namespace aotelements

inline int32_t aotGetIntVectorElementUnsigned(MethodFrame* frame, uint32_t index, IntVectorObject* vector)
{
    return aotelements::nonNull(frame, vector)->getUnsigned(index);
}

inline uint32_t aotGetUintVectorElementUnsigned(MethodFrame* frame, uint32_t index, UIntVectorObject* vector)
{
    return aotelements::nonNull(frame, vector)->getUnsigned(index);
}

inline double aotGetDoubleVectorElementUnsigned(MethodFrame* frame, uint32_t index, DoubleVectorObject* vector)
{
    return aotelements::nonNull(frame, vector)->getUnsigned(index);
}

// A store at the length appends (RangeError 1125 on a fixed vector or past the length).
inline void aotSetIntVectorElement(MethodFrame* frame, uint32_t index, IntVectorObject* vector, int32_t value)
{
    aotelements::nonNull(frame, vector)->set(index, value);
}

inline void aotSetUintVectorElement(MethodFrame* frame, uint32_t index, UIntVectorObject* vector, uint32_t value)
{
    aotelements::nonNull(frame, vector)->set(index, value);
}

inline void aotSetDoubleVectorElement(MethodFrame* frame, uint32_t index, DoubleVectorObject* vector, double value)
{
    aotelements::nonNull(frame, vector)->set(index, value);
}

// push of one value: the new length.
inline uint32_t aotPushIntVectorElement(MethodFrame* frame, IntVectorObject* vector, int32_t value)
{
    return aotelements::nonNull(frame, vector)->pushValue(value);
}

inline uint32_t aotPushUintVectorElement(MethodFrame* frame, UIntVectorObject* vector, uint32_t value)
{
    return aotelements::nonNull(frame, vector)->pushValue(value);
}

inline uint32_t aotPushDoubleVectorElement(MethodFrame* frame, DoubleVectorObject* vector, double value)
{
    return aotelements::nonNull(frame, vector)->pushValue(value);
}

// Array elements: a hole or an index outside the dense run reads through the prototype chain, as any
// element read does.
inline Atom aotGetArrayElement(MethodFrame* frame, uint32_t index, ArrayObject* array)
{
    return aotelements::nonNull(frame, array)->getUintElement(index);
}

inline void aotSetArrayElement(MethodFrame* frame, uint32_t index, ArrayObject* array, Atom value)
{
    aotelements::nonNull(frame, array)->setUintElement(index, value);
}

// For a receiver whose push is Array's own: the new length.
inline uint32_t aotPushArrayElement(MethodFrame* frame, ArrayObject* array, Atom value)
{
    return aotelements::nonNull(frame, array)->pushElement(value);
}

} // namespace vm
