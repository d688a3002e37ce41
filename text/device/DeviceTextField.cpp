#include "text/device/DeviceTextField.h"

#include "display/Geometry.h"

namespace text {

const display::MATRIX& DeviceTextField::gpuMatrix() const
{
    static const display::MATRIX identity;
    return identity;
}

} // namespace text
