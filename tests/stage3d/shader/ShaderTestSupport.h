#pragma once

#include "player/core/script/PlayerErrorTexts.h"
#include "stage3d/shader/ShaderErrorReporter.h"

#include <string>
#include <vector>

namespace stage3d::shader::testing {

// Keeps the error the reporter raises and renders it as the script side would show it.
class RecordingErrorContext final : public ShaderErrorContext
{
public:
    void throwShaderError(int32_t errorId, const std::vector<std::string>& arguments) override
    {
        id = errorId;
        args = arguments;
    }

    std::string message() const
    {
        if (id == 0)
            return "ok";
        const char* text = player::playerErrorText(id, 0);
        const std::string* given[4] = {};
        for (size_t i = 0; i < args.size() && i < 4; ++i)
            given[i] = &args[i];
        return "Error #" + std::to_string(id) + ": " +
               player::fillErrorPlaceholders(text ? text : "", given, int32_t(args.size()));
    }

    int32_t id = 0;
    std::vector<std::string> args;
};

} // namespace stage3d::shader::testing
