#pragma once

#include "player/core/script/PlayerErrorTexts.h"
#include "stage3d/Context3DDevice.h"
#include "stage3d/DrawValidation.h"

#include <string>
#include <vector>

namespace stage3d::testing {

// The error a device call raised, as the script side would show it.
struct DeviceError
{
    DeviceErrorClass errorClass;
    int32_t id;
    std::string message;
};

class ThrowingErrorContext final : public DeviceErrorContext
{
public:
    explicit ThrowingErrorContext(int32_t version = 30) : version_(version) {}
    void throwDeviceError(DeviceErrorClass errorClass, int32_t id, const std::vector<std::string>& arguments) override
    {
        const char* text = player::playerErrorText(id, 0);
        const std::string* given[4] = {};
        for (size_t i = 0; i < arguments.size() && i < 4; ++i)
            given[i] = &arguments[i];
        throw DeviceError {errorClass, id,
                           "Error #" + std::to_string(id) + ": " +
                               player::fillErrorPlaceholders(text ? text : "", given, int32_t(arguments.size()))};
    }
    int32_t contentVersion() const override { return version_; }

private:
    int32_t version_;
};

} // namespace stage3d::testing
