#pragma once

#include <cstddef>
#include <cstdint>

namespace net {

// A signed multiple-precision number of 64-bit limbs, least significant first, for the key
// agreement's modular exponentiation. Operations answer a status; results may alias operands.
struct RtmfpBigInt {
    int32_t sign;
    int32_t limbCount;
    uint64_t* limbs;
};

enum RtmfpBigIntStatus : int {
    BigIntOk = 0,
    BigIntNoMemory = 1,
    BigIntBadInput = 4,
    BigIntBufferTooSmall = 6,
    BigIntNegativeResult = 8,
    BigIntDivisionByZero = 10,
};

// Both take a null-terminated list of numbers.
void bigIntInit(RtmfpBigInt* first, ...);
// Wipes the limbs before freeing them.
void bigIntFree(RtmfpBigInt* first, ...);

int bigIntGrow(RtmfpBigInt* x, int32_t limbs);
int bigIntSetInt(RtmfpBigInt* x, int64_t value);
int bigIntReadBinary(RtmfpBigInt* x, const uint8_t* bytes, size_t count);
// Writes right-aligned big-endian into *length bytes; a shorter length gets the needed one and 6.
int bigIntWriteBinary(const RtmfpBigInt* x, uint8_t* buffer, size_t* length);
size_t bigIntBitLength(const RtmfpBigInt* x);
int bigIntCompareAbs(const RtmfpBigInt* a, const RtmfpBigInt* b);
int bigIntCompare(const RtmfpBigInt* a, const RtmfpBigInt* b);
int bigIntCopy(RtmfpBigInt* x, const RtmfpBigInt* a);
int bigIntAddAbs(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* b);
int bigIntSubAbs(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* b);
int bigIntAdd(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* b);
int bigIntSub(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* b);
int bigIntMulInt(RtmfpBigInt* x, const RtmfpBigInt* a, uint64_t b);
int bigIntShiftLeft(RtmfpBigInt* x, size_t bits);
int bigIntShiftRight(RtmfpBigInt* x, size_t bits);
int bigIntMod(RtmfpBigInt* r, const RtmfpBigInt* a, const RtmfpBigInt* b);
// X = A^E mod N for A, E >= 0 and odd N > 0. The exponent is a secret (a private key): its
// windows are fixed and every table entry is read for each, so time does not follow its bits.
int bigIntExpMod(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* e, const RtmfpBigInt* n);

} // namespace net
