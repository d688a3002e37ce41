#include "media/video/sorenson/SorensonTransform.h"

#include "platform/host/core/ProcessorFeatures.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace media::sorenson {

namespace {

constexpr int32_t kConstBits = 13;
constexpr int32_t kPass1Bits = 2;

constexpr int32_t descale(int64_t x, int32_t n)
{
    return int32_t((x + (int64_t(1) << (n - 1))) >> n);
}

// 13-bit fixed-point cosine products of the Loeffler-Ligtenberg-Moschytz factorisation.
constexpr int32_t F0_298 = 2446, F0_390 = 3196, F0_541 = 4433, F0_765 = 6270, F0_899 = 7373, F1_175 = 9633,
                  F1_501 = 12299, F1_847 = 15137, F1_961 = 16069, F2_053 = 16819, F2_562 = 20995, F3_072 = 25172;

// Eight rows (or columns) side by side, one per lane, so that the compiler keeps a pass in vector
// registers; only pointers to them cross function boundaries.
typedef int32_t Lanes __attribute__((vector_size(32)));

// One pass over d[0..7], each lane a row (first pass) or a column (second pass).
template <bool rows>
[[gnu::always_inline]] inline void fdctPass(Lanes* d)
{
    const Lanes tmp0 = d[0] + d[7], tmp7 = d[0] - d[7];
    const Lanes tmp1 = d[1] + d[6], tmp6 = d[1] - d[6];
    const Lanes tmp2 = d[2] + d[5], tmp5 = d[2] - d[5];
    const Lanes tmp3 = d[3] + d[4], tmp4 = d[3] - d[4];
    const Lanes tmp10 = tmp0 + tmp3, tmp13 = tmp0 - tmp3, tmp11 = tmp1 + tmp2, tmp12 = tmp1 - tmp2;
    constexpr int32_t shift = rows ? kConstBits - kPass1Bits : kConstBits + kPass1Bits + 3;
    constexpr int32_t half = 1 << (shift - 1);
    if (rows) {
        d[0] = (tmp10 + tmp11) << kPass1Bits;
        d[4] = (tmp10 - tmp11) << kPass1Bits;
    } else {
        constexpr int32_t dcHalf = 1 << (kPass1Bits + 2);
        d[0] = (tmp10 + tmp11 + dcHalf) >> (kPass1Bits + 3);
        d[4] = (tmp10 - tmp11 + dcHalf) >> (kPass1Bits + 3);
    }
    const Lanes z1e = (tmp12 + tmp13) * F0_541;
    d[2] = (z1e + tmp13 * F0_765 + half) >> shift;
    d[6] = (z1e - tmp12 * F1_847 + half) >> shift;

    Lanes z1 = tmp4 + tmp7, z2 = tmp5 + tmp6, z3 = tmp4 + tmp6, z4 = tmp5 + tmp7;
    const Lanes z5 = (z3 + z4) * F1_175;
    const Lanes t4 = tmp4 * F0_298, t5 = tmp5 * F2_053, t6 = tmp6 * F3_072, t7 = tmp7 * F1_501;
    z1 *= -F0_899;
    z2 *= -F2_562;
    z3 = z3 * -F1_961 + z5;
    z4 = z4 * -F0_390 + z5;
    d[7] = (t4 + z1 + z3 + half) >> shift;
    d[5] = (t5 + z2 + z4 + half) >> shift;
    d[3] = (t6 + z2 + z3 + half) >> shift;
    d[1] = (t7 + z1 + z4 + half) >> shift;
}

// Lane i of d[j] holds row i's sample j, so the row pass runs on all rows at once; the transpose
// between the passes puts a column in each lane.
[[gnu::always_inline]] inline void fdctLanes(const int16_t* samples, int32_t stride, int32_t* coefficients)
{
    Lanes d[8];
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            d[c][r] = samples[r * stride + c];
    fdctPass<true>(d);
    Lanes t[8];
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            t[r][c] = d[c][r];
    fdctPass<false>(t);
    std::memcpy(coefficients, t, sizeof t);
}

void fdctPortable(const int16_t* samples, int32_t stride, int32_t* coefficients)
{
    fdctLanes(samples, stride, coefficients);
}

#if defined(__x86_64__)
// Eight 32-bit products in one instruction, where the baseline has none.
__attribute__((target("avx2"))) void fdctAvx2(const int16_t* samples, int32_t stride, int32_t* coefficients)
{
    fdctLanes(samples, stride, coefficients);
}
#endif

// One column or row of the inverse transform; in and out may alias.
void idctPass(const int32_t* in, int32_t inStep, int32_t* out, int32_t outStep, int32_t shift)
{
    int32_t z2 = in[2 * inStep], z3 = in[6 * inStep];
    int32_t z1 = (z2 + z3) * F0_541;
    const int32_t e2 = z1 - z3 * F1_847;
    const int32_t e3 = z1 + z2 * F0_765;
    z2 = in[0];
    z3 = in[4 * inStep];
    const int32_t e0 = (z2 + z3) * (1 << kConstBits);
    const int32_t e1 = (z2 - z3) * (1 << kConstBits);
    const int32_t tmp10 = e0 + e3, tmp13 = e0 - e3, tmp11 = e1 + e2, tmp12 = e1 - e2;

    int32_t o0 = in[7 * inStep], o1 = in[5 * inStep], o2 = in[3 * inStep], o3 = in[inStep];
    z1 = o0 + o3;
    z2 = o1 + o2;
    z3 = o0 + o2;
    int32_t z4 = o1 + o3;
    const int32_t z5 = (z3 + z4) * F1_175;
    o0 *= F0_298;
    o1 *= F2_053;
    o2 *= F3_072;
    o3 *= F1_501;
    z1 *= -F0_899;
    z2 *= -F2_562;
    z3 = z3 * -F1_961 + z5;
    z4 = z4 * -F0_390 + z5;
    o0 += z1 + z3;
    o1 += z2 + z4;
    o2 += z2 + z3;
    o3 += z1 + z4;
    out[0] = descale(tmp10 + o3, shift);
    out[7 * outStep] = descale(tmp10 - o3, shift);
    out[outStep] = descale(tmp11 + o2, shift);
    out[6 * outStep] = descale(tmp11 - o2, shift);
    out[2 * outStep] = descale(tmp12 + o1, shift);
    out[5 * outStep] = descale(tmp12 - o1, shift);
    out[3 * outStep] = descale(tmp13 + o0, shift);
    out[4 * outStep] = descale(tmp13 - o0, shift);
}

// Columns then rows; the result in raster order.
void idct(const int32_t* c, int32_t* result)
{
    int32_t work[64];
    for (int32_t col = 0; col < 8; ++col) {
        const int32_t* in = c + col;
        if (!in[8] && !in[16] && !in[24] && !in[32] && !in[40] && !in[48] && !in[56]) {
            const int32_t dc = in[0] * (1 << kPass1Bits);
            for (int32_t r = 0; r < 8; ++r)
                work[r * 8 + col] = dc;
            continue;
        }
        idctPass(in, 8, work + col, 8, kConstBits - kPass1Bits);
    }
    for (int32_t row = 0; row < 8; ++row) {
        const int32_t* in = work + row * 8;
        int32_t* out = result + row * 8;
        if (!in[1] && !in[2] && !in[3] && !in[4] && !in[5] && !in[6] && !in[7]) {
            const int32_t v = descale(in[0], kPass1Bits + 3);
            std::fill(out, out + 8, v);
            continue;
        }
        idctPass(in, 1, out, 1, kConstBits + kPass1Bits + 3);
    }
}

int16_t toInt16(int32_t v)
{
    return int16_t(std::clamp(v, -32768, 32767));
}

} // namespace

void forwardDct8x8(const int16_t* samples, int32_t stride, int32_t* coefficients)
{
#if defined(__x86_64__)
    if (platform::host::processorHasAvx2()) {
        fdctAvx2(samples, stride, coefficients);
        return;
    }
#endif
    fdctPortable(samples, stride, coefficients);
}

void inverseDct8x8(const int32_t* coefficients, int16_t* out)
{
    inverseDctToResidual(coefficients, out, 8);
}

void inverseDctToResidual(const int32_t* coefficients, int16_t* out, int32_t stride)
{
    int32_t result[64];
    idct(coefficients, result);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            out[r * stride + c] = toInt16(result[r * 8 + c]);
}

void inverseDctToPixels(const int32_t* coefficients, uint8_t* out, int32_t stride)
{
    int32_t result[64];
    idct(coefficients, result);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            out[r * stride + c] = uint8_t(std::clamp(result[r * 8 + c], 0, 255));
}

void inverseDctLowFrequency(const int32_t* coefficients, int16_t* out, int32_t stride)
{
    // The zero tests of the full transform already skip every empty column and row.
    inverseDctToResidual(coefficients, out, stride);
}

void inverseDctDcOnly(const int32_t* coefficients, int16_t* out, int32_t stride)
{
    const int16_t v = toInt16((coefficients[0] + 4) >> 3);
    for (int32_t r = 0; r < 8; ++r)
        std::fill(out + r * stride, out + r * stride + 8, v);
}

void inverseDctByLastPosition(const int32_t* coefficients, int32_t lastPosition, int16_t* out, int32_t stride)
{
    if (lastPosition <= 0)
        inverseDctDcOnly(coefficients, out, stride);
    else if (lastPosition <= 8)
        inverseDctLowFrequency(coefficients, out, stride);
    else
        inverseDctToResidual(coefficients, out, stride);
}

int32_t quantiseCoefficient(int32_t qp, int32_t c)
{
    const int32_t magnitude = c < 0 ? -c : c;
    const int32_t level = (magnitude - qp / 2) / (2 * qp);
    return std::clamp(c < 0 ? -level : level, -1024, 1023);
}

int32_t dequantiseLevel(int32_t qp, int32_t level)
{
    if (level == 0)
        return 0;
    const int32_t magnitude = level < 0 ? -level : level;
    const int32_t value = qp * (2 * magnitude + 1) - (qp % 2 == 0 ? 1 : 0);
    return std::clamp(level < 0 ? -value : value, -2048, 2047);
}

namespace {

int16_t* quantLevels = nullptr;
int32_t quantUsers = 0;
int32_t dequantUsers = 0;

} // namespace

bool QuantTable::acquire()
{
    if (quantUsers == 0) {
        quantLevels = new (std::nothrow) int16_t[31 * 4096];
        if (!quantLevels)
            return false;
        for (int32_t qp = 1; qp <= 31; ++qp)
            for (int32_t c = -2048; c < 2048; ++c)
                quantLevels[(qp - 1) * 4096 + c + 2048] = int16_t(quantiseCoefficient(qp, c));
    }
    ++quantUsers;
    return true;
}

void QuantTable::release()
{
    if (quantUsers > 0 && --quantUsers == 0) {
        delete[] quantLevels;
        quantLevels = nullptr;
    }
}

bool QuantTable::present()
{
    return quantLevels != nullptr;
}

int32_t QuantTable::level(int32_t qp, int32_t c)
{
    return quantLevels[(qp - 1) * 4096 + std::clamp(c, -2048, 2047) + 2048];
}

int16_t* DequantTable::values_ = nullptr;

bool DequantTable::acquire()
{
    if (dequantUsers == 0) {
        values_ = new (std::nothrow) int16_t[31 * 2048];
        if (!values_)
            return false;
        for (int32_t qp = 1; qp <= 31; ++qp)
            for (int32_t level = -1024; level < 1024; ++level)
                values_[(qp - 1) * 2048 + level + 1024] = int16_t(dequantiseLevel(qp, level));
    }
    ++dequantUsers;
    return true;
}

void DequantTable::release()
{
    if (dequantUsers > 0 && --dequantUsers == 0) {
        delete[] values_;
        values_ = nullptr;
    }
}

} // namespace media::sorenson
