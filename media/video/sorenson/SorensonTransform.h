#pragma once

#include <algorithm>
#include <cstdint>

namespace media::sorenson {

// Accurate integer 8x8 DCT pair; coefficients in raster order, DC = 8 x the block mean.
void forwardDct8x8(const int16_t* samples, int32_t stride, int32_t* coefficients);
void inverseDct8x8(const int32_t* coefficients, int16_t* out);
void inverseDctToResidual(const int32_t* coefficients, int16_t* out, int32_t stride);
void inverseDctToPixels(const int32_t* coefficients, uint8_t* out, int32_t stride);
// Exactly the full transform's result when only the low-frequency corner (zigzag positions 0-8)
// or only DC is non-zero.
void inverseDctLowFrequency(const int32_t* coefficients, int16_t* out, int32_t stride);
void inverseDctDcOnly(const int32_t* coefficients, int16_t* out, int32_t stride);
// The residual transform chosen by the zigzag position of the last stored coefficient.
void inverseDctByLastPosition(const int32_t* coefficients, int32_t lastPosition, int16_t* out, int32_t stride);

// Process-wide, user-counted; callers hold the codec lock around acquire and release.
struct QuantTable
{
    static bool acquire();
    static void release();
    static bool present();
    // Level of coefficient c (-2048..2047) at QP 1..31.
    static int32_t level(int32_t qp, int32_t c);
};

struct DequantTable
{
    static bool acquire();
    static void release();
    static bool present() { return values_ != nullptr; }
    // Coefficient of level L (-1024..1023) at QP 1..31; inline, as the decoder takes one per event.
    static int32_t coefficient(int32_t qp, int32_t level)
    {
        return values_[(qp - 1) * 2048 + std::clamp(level, -1024, 1023) + 1024];
    }

private:
    static int16_t* values_;
};

// The values the tables hold, for callers that must not depend on their lifetime.
int32_t quantiseCoefficient(int32_t qp, int32_t c);
int32_t dequantiseLevel(int32_t qp, int32_t level);

} // namespace media::sorenson
