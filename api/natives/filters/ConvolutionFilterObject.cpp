#include "api/natives/filters/ConvolutionFilterObject.h"

#include "api/natives/filters/FilterValues.h"

#include "player/core/script/PlayerToplevel.h"
#include "render/soft/filters/FilterClamps.h"
#include "render/soft/filters/PlayerConvolutionFilter.h"

#include "vm/core/VMCore.h"
#include "vm/objects/ArrayObject.h"

#include <algorithm>
#include <vector>

namespace api {

ConvolutionFilterObject::ConvolutionFilterObject(vm::VTable* vtable, vm::VMObject* delegate)
    : BitmapFilterObject(vtable, delegate, std::make_unique<render::PlayerConvolutionFilter>())
{
}

render::PlayerConvolutionFilter& ConvolutionFilterObject::convolution() const
{
    return static_cast<render::PlayerConvolutionFilter&>(*filter_);
}

vm::ArrayObject* ConvolutionFilterObject::matrix()
{
    const render::PlayerConvolutionFilter& filter = convolution();
    vm::ArrayObject* out = FilterValues::newArray(playerToplevel());
    for (int32_t i = 0; i < filter.cellCount(); ++i)
        out->setUintProperty(uint32_t(i), core()->doubleToAtom(filter.matrix()[i]));
    return out;
}

void ConvolutionFilterObject::setMatrix(vm::VMObject* value)
{
    playerToplevel()->checkNullArgument(value, "matrix");
    if (busy_)
        return;
    busy_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{busy_};
    // Converted first, stored after: an element whose conversion throws leaves the matrix as it was.
    std::vector<float> cells(size_t(convolution().cellCount()));
    playerToplevel()->arrayToFloats(value->toAtom(), cells.data(), int32_t(cells.size()));
    std::copy(cells.begin(), cells.end(), convolution().matrix());
}

void ConvolutionFilterObject::resize(int32_t columns, int32_t rows)
{
    if (!busy_)
        convolution().resizeMatrix(columns, rows);
}

double ConvolutionFilterObject::matrixX()
{
    return convolution().matrixX;
}

void ConvolutionFilterObject::setMatrixX(double value)
{
    resize(render::FilterClamps::clampedInt(value, 0, 15), convolution().matrixY);
}

double ConvolutionFilterObject::matrixY()
{
    return convolution().matrixY;
}

void ConvolutionFilterObject::setMatrixY(double value)
{
    resize(convolution().matrixX, render::FilterClamps::clampedInt(value, 0, 15));
}

double ConvolutionFilterObject::divisor()
{
    return convolution().divisor;
}

void ConvolutionFilterObject::setDivisor(double value)
{
    convolution().divisor = float(value);
}

double ConvolutionFilterObject::bias()
{
    return convolution().bias;
}

void ConvolutionFilterObject::setBias(double value)
{
    convolution().bias = float(value);
}

bool ConvolutionFilterObject::preserveAlpha()
{
    return convolution().preserveAlpha;
}

void ConvolutionFilterObject::setPreserveAlpha(bool value)
{
    convolution().preserveAlpha = value;
}

bool ConvolutionFilterObject::clamp()
{
    return convolution().clamp;
}

void ConvolutionFilterObject::setClamp(bool value)
{
    convolution().clamp = value;
}

uint32_t ConvolutionFilterObject::color()
{
    return convolution().color & 0xFFFFFF;
}

void ConvolutionFilterObject::setColor(uint32_t value)
{
    convolution().color = render::FilterClamps::withColor(convolution().color, value);
}

double ConvolutionFilterObject::alpha()
{
    return alphaOf(convolution().color);
}

void ConvolutionFilterObject::setAlpha(double value)
{
    convolution().color = render::FilterClamps::withAlpha(convolution().color, value);
}

} // namespace api
