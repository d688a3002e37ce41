#include "render/gpu/ShaderProgram.h"

#include <cstdio>

namespace render {

bool ShaderProgram::storeUniform1fv(const char* name, const float* values, int32_t)
{
    return setUniform1f(name, values[0]);
}

bool ShaderProgram::storeUniform2fv(const char* name, const float* values, int32_t)
{
    return setUniform2f(name, values[0], values[1]);
}

bool ShaderProgram::storeUniform3fv(const char* name, const float* values, int32_t)
{
    return setUniform3f(name, values[0], values[1], values[2]);
}

bool ShaderProgram::setUniformColor(const char* name, const uint8_t bytes[4])
{
    constexpr float kScale = 0.003921569f;
    const float values[4] = {bytes[0] * kScale, bytes[1] * kScale, bytes[2] * kScale, bytes[3] * kScale};
    return setUniform4fv(name, values, 1);
}

// A 3 x 3 matrix takes three rows of four, each padded with 0: the nine floats of each matrix are
// never read past their end.
bool ShaderProgram::storeUniformMatrix3fv(const char* name, const float* values, int32_t count)
{
    std::vector<float> rows(size_t(count > 0 ? count : 0) * 12, 0.0f);
    for (size_t row = 0; row < rows.size() / 4; ++row)
        for (size_t column = 0; column < 3; ++column)
            rows[row * 4 + column] = values[row * 3 + column];
    return setUniform4fv(name, rows.data(), count * 3);
}

bool ShaderProgram::storeUniformMatrix4fv(const char* name, const float* values, int32_t count)
{
    return setUniform4fv(name, values, 4 * count);
}

bool ShaderProgram::storeUniform1f(const char* name, float x)
{
    const float values[4] = {x, 0, 0, 0};
    return setUniform4fv(name, values, 1);
}

bool ShaderProgram::storeUniform2f(const char* name, float x, float y)
{
    const float values[4] = {x, y, 0, 0};
    return setUniform4fv(name, values, 1);
}

bool ShaderProgram::storeUniform3f(const char* name, float x, float y, float z)
{
    const float values[4] = {x, y, z, 0};
    return setUniform4fv(name, values, 1);
}

const char* ShaderProgram::constantRegisterName(bool fragment, int32_t index)
{
    static char name[9];
    std::snprintf(name, sizeof name, "%s%d", fragment ? "fc" : "vc", index);
    return name;
}

} // namespace render
