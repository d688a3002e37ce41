#pragma once

#include "vm/core/Atom.h"

#include <bit>
#include <type_traits>
#include <cstdint>
#include <cstring>

namespace vm {

class MethodEnv;

// The native entry of a natively bound method: the generated thunk that takes the receiver and
// the arguments in machine form, one 8-byte cell each (a Number cell holds the double's bits,
// cells beyond the declared parameters hold atoms), fills the defaults of missing optional
// arguments and calls the handler. A method declared to return Number has the double form.
using NativeThunk = uint64_t (*)(MethodEnv* env, int32_t argc, const uint64_t* args);
using NativeNumberThunk = double (*)(MethodEnv* env, int32_t argc, const uint64_t* args);

// What generated thunks and native tables are written with.
class NativeThunkSupport {
public:
    static double cellDouble(uint64_t cell) { return std::bit_cast<double>(cell); }
    static uint64_t doubleCell(double value) { return std::bit_cast<uint64_t>(value); }
    // The machine form of parameter index's (1-based) declared default.
    static uint64_t defaultArgument(MethodEnv* env, int32_t index);

    // The handler's result as a word of the native entry.
    static uint64_t word(int32_t value) { return uint64_t(int64_t(value)); }
    static uint64_t word(uint32_t value) { return value; }
    static uint64_t word(bool value) { return value ? 1 : 0; }
    static uint64_t word(Atom value) { return value; }
    static uint64_t word(const void* pointer) { return reinterpret_cast<uint64_t>(pointer); }

    // The word of a handler call, written "(call, NativeThunkSupport::Word()).value": a value
    // picks its overload below, a void call leaves the built-in comma and undefined. Generated
    // thunks use it in place of a function template per thunk, a fifth of their compile time. A
    // result no overload takes (an enum class, a structure) stops the build rather than answer
    // undefined.
    struct Word {
        uint64_t value = kUndefinedAtom;
    };
    friend Word operator,(int32_t value, Word) { return {word(value)}; }
    friend Word operator,(uint32_t value, Word) { return {word(value)}; }
    friend Word operator,(bool value, Word) { return {word(value)}; }
    friend Word operator,(Atom value, Word) { return {word(value)}; }
    friend Word operator,(const void* pointer, Word) { return {word(pointer)}; }
    template <typename T>
        requires(!std::is_convertible_v<T, int32_t> && !std::is_convertible_v<T, const void*>)
    friend Word operator,(T, Word)
    {
        static_assert(sizeof(T) == 0, "a native handler must answer a number, a boolean, an atom or a pointer");
        return {};
    }

    // The same for a method declared to answer an atom: only an atom handler (or a void one) has
    // the tag a caller reads; a pointer or a number would be read as some other value.
    struct AtomWord {
        uint64_t value = kUndefinedAtom;
    };
    template <typename T>
    friend AtomWord operator,(T value, AtomWord)
    {
        static_assert(std::is_same_v<T, Atom>, "a native declared to answer Object or * must return a vm::Atom");
        return {value};
    }

    // Where a native type's script slots start: T::kSlotAreaOffset when the type reserves room
    // for the slots its class declares (its size then includes them), else right after it.
    template <typename T>
    static constexpr uint16_t slotAreaOffset()
    {
        if constexpr (requires { T::kSlotAreaOffset; })
            return T::kSlotAreaOffset;
        else
            return sizeof(T);
    }

    // The handler pair of a table entry: the member-function pointer's words (address, then the
    // receiver adjustment), or a plain function's address with adjustment 0.
    template <typename Handler>
    static void (*handlerAddress(Handler handler))()
    {
        void (*address)() = nullptr;
        std::memcpy(&address, &handler, sizeof address);
        return address;
    }
    template <typename Handler>
    static int64_t handlerAdjustment(Handler handler)
    {
        int64_t adjustment = 0;
        if constexpr (sizeof(Handler) >= sizeof(void*) + sizeof(int64_t))
            std::memcpy(&adjustment, reinterpret_cast<const char*>(&handler) + sizeof(void*), sizeof adjustment);
        return adjustment;
    }
};

} // namespace vm
