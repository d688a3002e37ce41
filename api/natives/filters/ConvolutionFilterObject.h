#pragma once

#include "api/natives/filters/BitmapFilterObject.h"

namespace render {
class PlayerConvolutionFilter;
}

namespace vm {
class ArrayObject;
}

namespace api {

// The native half of a ConvolutionFilter. The stored cells never shrink: narrowing the matrix keeps
// the cells it had, and matrix answers all of them.
class ConvolutionFilterObject : public BitmapFilterObject {
public:
    ConvolutionFilterObject(vm::VTable* vtable, vm::VMObject* delegate);

    vm::ArrayObject* matrix();
    // Fills every stored cell, 0 past the array's length; the dimensions stay.
    void setMatrix(vm::VMObject* value);
    double matrixX();
    void setMatrixX(double value);
    double matrixY();
    void setMatrixY(double value);
    double divisor();
    void setDivisor(double value);
    double bias();
    void setBias(double value);
    bool preserveAlpha();
    void setPreserveAlpha(bool value);
    bool clamp();
    void setClamp(bool value);
    uint32_t color();
    void setColor(uint32_t value);
    double alpha();
    void setAlpha(double value);

private:
    render::PlayerConvolutionFilter& convolution() const;
    void resize(int32_t columns, int32_t rows);

    bool busy_ = false;
};

} // namespace api
