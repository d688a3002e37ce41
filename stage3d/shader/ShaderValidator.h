#pragma once

#include "stage3d/shader/ShaderBytecode.h"

#include <cstddef>
#include <cstdint>

namespace stage3d::shader {

class ShaderErrorReporter;

constexpr int32_t kTemporaryCount = 26;

// Checks a program against the limits of its level; the first failing check is recorded in the
// reporter and makes it false. The internal form (normaliser output) allows the internal register
// types and lifts the token limit.
bool validateProgram(const uint8_t* code, size_t length, bool internalForm, int32_t profileLevel,
                     ShaderErrorReporter& reporter, const char* programKind);

bool checkSourceOperand(Source operand, uint8_t flags, uint32_t programType, bool internalForm,
                        const uint8_t* temporaryMasks, const RegisterLimits& limits, ShaderErrorReporter& reporter);

bool checkRegisterIndex(uint32_t type, uint32_t index, uint32_t programType, const RegisterLimits& limits,
                        ShaderErrorReporter& reporter);

} // namespace stage3d::shader
