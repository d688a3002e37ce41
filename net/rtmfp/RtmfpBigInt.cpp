#include "net/rtmfp/RtmfpBigInt.h"

#include "net/rtmfp/RtmfpMemory.h"

#include <cstdarg>
#include <cstring>

namespace net {

namespace {

using u128 = unsigned __int128;

int32_t usedLimbs(const RtmfpBigInt* x)
{
    int32_t n = x->limbCount;
    while (n > 0 && x->limbs[n - 1] == 0)
        --n;
    return n;
}

void reset(RtmfpBigInt* x)
{
    x->sign = 0;
    x->limbCount = 0;
    x->limbs = nullptr;
}

// Replaces x's value with count limbs (x may be the source's owner: the limbs are copied first).
int assign(RtmfpBigInt* x, const uint64_t* limbs, int32_t count, int32_t sign)
{
    if (int status = bigIntGrow(x, count > 0 ? count : 1))
        return status;
    if (x->limbs != limbs)
        std::memmove(x->limbs, limbs, sizeof(uint64_t) * static_cast<size_t>(count));
    std::memset(x->limbs + count, 0, sizeof(uint64_t) * static_cast<size_t>(x->limbCount - count));
    x->sign = sign;
    return BigIntOk;
}

// Scratch limbs that are wiped and freed when they go.
class Scratch {
public:
    explicit Scratch(size_t count) : count_(count), limbs_(static_cast<uint64_t*>(rtmfpAllocateZeroed(count * 8))) {}
    ~Scratch()
    {
        if (limbs_) {
            rtmfpWipe(limbs_, count_ * 8);
            rtmfpFree(limbs_);
        }
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    uint64_t* get() const { return limbs_; }
    explicit operator bool() const { return limbs_ != nullptr; }

private:
    size_t count_;
    uint64_t* limbs_;
};

int compareLimbs(const uint64_t* a, int32_t na, const uint64_t* b, int32_t nb)
{
    if (na != nb)
        return na < nb ? -1 : 1;
    for (int32_t i = na - 1; i >= 0; --i) {
        if (a[i] != b[i])
            return a[i] < b[i] ? -1 : 1;
    }
    return 0;
}

int signOf(const RtmfpBigInt* x) { return x->sign < 0 ? -1 : 1; }

} // namespace

void bigIntInit(RtmfpBigInt* first, ...)
{
    va_list numbers;
    va_start(numbers, first);
    for (RtmfpBigInt* x = first; x; x = va_arg(numbers, RtmfpBigInt*))
        reset(x);
    va_end(numbers);
}

void bigIntFree(RtmfpBigInt* first, ...)
{
    va_list numbers;
    va_start(numbers, first);
    for (RtmfpBigInt* x = first; x; x = va_arg(numbers, RtmfpBigInt*)) {
        if (x->limbs) {
            rtmfpWipe(x->limbs, sizeof(uint64_t) * static_cast<size_t>(x->limbCount));
            rtmfpFree(x->limbs);
        }
        reset(x);
    }
    va_end(numbers);
}

int bigIntGrow(RtmfpBigInt* x, int32_t limbs)
{
    if (x->limbCount < limbs) {
        auto* grown = static_cast<uint64_t*>(rtmfpAllocateZeroed(sizeof(uint64_t) * static_cast<size_t>(limbs)));
        if (!grown)
            return BigIntNoMemory;
        if (x->limbs) {
            std::memcpy(grown, x->limbs, sizeof(uint64_t) * static_cast<size_t>(x->limbCount));
            rtmfpWipe(x->limbs, sizeof(uint64_t) * static_cast<size_t>(x->limbCount));
            rtmfpFree(x->limbs);
        }
        x->limbs = grown;
        x->limbCount = limbs;
    }
    if (x->sign == 0)
        x->sign = 1;
    return BigIntOk;
}

int bigIntSetInt(RtmfpBigInt* x, int64_t value)
{
    uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return assign(x, &magnitude, 1, value < 0 ? -1 : 1);
}

int bigIntReadBinary(RtmfpBigInt* x, const uint8_t* bytes, size_t count)
{
    while (count && *bytes == 0) {
        ++bytes;
        --count;
    }
    int32_t limbs = static_cast<int32_t>((count + 7) / 8);
    if (int status = bigIntGrow(x, limbs > 0 ? limbs : 1))
        return status;
    std::memset(x->limbs, 0, sizeof(uint64_t) * static_cast<size_t>(x->limbCount));
    for (size_t i = 0; i < count; ++i)
        x->limbs[i / 8] |= uint64_t(bytes[count - 1 - i]) << (8 * (i % 8));
    x->sign = 1;
    return BigIntOk;
}

size_t bigIntBitLength(const RtmfpBigInt* x)
{
    int32_t n = usedLimbs(x);
    if (!n)
        return 0;
    return static_cast<size_t>(n - 1) * 64 + (64 - static_cast<size_t>(__builtin_clzll(x->limbs[n - 1])));
}

int bigIntWriteBinary(const RtmfpBigInt* x, uint8_t* buffer, size_t* length)
{
    size_t needed = (bigIntBitLength(x) + 7) / 8;
    if (*length < needed) {
        *length = needed;
        return BigIntBufferTooSmall;
    }
    if (*length)
        std::memset(buffer, 0, *length);
    for (size_t i = 0; i < needed; ++i)
        buffer[*length - 1 - i] = static_cast<uint8_t>(x->limbs[i / 8] >> (8 * (i % 8)));
    return BigIntOk;
}

int bigIntCompareAbs(const RtmfpBigInt* a, const RtmfpBigInt* b)
{
    return compareLimbs(a->limbs, usedLimbs(a), b->limbs, usedLimbs(b));
}

int bigIntCompare(const RtmfpBigInt* a, const RtmfpBigInt* b)
{
    bool aZero = usedLimbs(a) == 0;
    bool bZero = usedLimbs(b) == 0;
    if (aZero && bZero)
        return 0;
    int sa = aZero ? 0 : signOf(a);
    int sb = bZero ? 0 : signOf(b);
    if (sa != sb)
        return sa < sb ? -1 : 1;
    int magnitude = bigIntCompareAbs(a, b);
    return sa < 0 ? -magnitude : magnitude;
}

int bigIntCopy(RtmfpBigInt* x, const RtmfpBigInt* a)
{
    if (x == a)
        return BigIntOk;
    return assign(x, a->limbs, usedLimbs(a), signOf(a));
}

int bigIntAddAbs(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* b)
{
    int32_t na = usedLimbs(a);
    int32_t nb = usedLimbs(b);
    int32_t n = (na > nb ? na : nb) + 1;
    Scratch sum(static_cast<size_t>(n));
    if (!sum)
        return BigIntNoMemory;
    uint64_t carry = 0;
    for (int32_t i = 0; i < n; ++i) {
        u128 s = u128(i < na ? a->limbs[i] : 0) + (i < nb ? b->limbs[i] : 0) + carry;
        sum.get()[i] = static_cast<uint64_t>(s);
        carry = static_cast<uint64_t>(s >> 64);
    }
    return assign(x, sum.get(), n, 1);
}

int bigIntSubAbs(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* b)
{
    if (bigIntCompareAbs(a, b) < 0)
        return BigIntNegativeResult;
    int32_t na = usedLimbs(a);
    int32_t nb = usedLimbs(b);
    Scratch difference(static_cast<size_t>(na > 0 ? na : 1));
    if (!difference)
        return BigIntNoMemory;
    uint64_t borrow = 0;
    for (int32_t i = 0; i < na; ++i) {
        u128 d = u128(a->limbs[i]) - (i < nb ? b->limbs[i] : 0) - borrow;
        difference.get()[i] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    return assign(x, difference.get(), na, 1);
}

namespace {

int addSigned(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* b, int bSign)
{
    int aSign = signOf(a);
    if (aSign == bSign) {
        int status = bigIntAddAbs(x, a, b);
        if (!status)
            x->sign = aSign;
        return status;
    }
    if (bigIntCompareAbs(a, b) >= 0) {
        int status = bigIntSubAbs(x, a, b);
        if (!status)
            x->sign = aSign;
        return status;
    }
    int status = bigIntSubAbs(x, b, a);
    if (!status)
        x->sign = bSign;
    return status;
}

} // namespace

int bigIntAdd(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* b) { return addSigned(x, a, b, signOf(b)); }
int bigIntSub(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* b) { return addSigned(x, a, b, -signOf(b)); }

int bigIntMulInt(RtmfpBigInt* x, const RtmfpBigInt* a, uint64_t b)
{
    int32_t na = usedLimbs(a);
    Scratch product(static_cast<size_t>(na + 1));
    if (!product)
        return BigIntNoMemory;
    uint64_t carry = 0;
    for (int32_t i = 0; i < na; ++i) {
        u128 p = u128(a->limbs[i]) * b + carry;
        product.get()[i] = static_cast<uint64_t>(p);
        carry = static_cast<uint64_t>(p >> 64);
    }
    product.get()[na] = carry;
    return assign(x, product.get(), na + 1, signOf(a));
}

int bigIntShiftLeft(RtmfpBigInt* x, size_t bits)
{
    int32_t n = usedLimbs(x);
    size_t limbShift = bits / 64;
    unsigned bitShift = bits % 64;
    int32_t total = n + static_cast<int32_t>(limbShift) + 1;
    if (int status = bigIntGrow(x, total))
        return status;
    for (int32_t i = total - 1; i >= 0; --i) {
        int64_t source = i - static_cast<int64_t>(limbShift);
        uint64_t high = source >= 0 && source < n ? x->limbs[source] : 0;
        uint64_t low = source - 1 >= 0 && source - 1 < n ? x->limbs[source - 1] : 0;
        x->limbs[i] = bitShift ? (high << bitShift | low >> (64 - bitShift)) : high;
    }
    return BigIntOk;
}

int bigIntShiftRight(RtmfpBigInt* x, size_t bits)
{
    int32_t n = usedLimbs(x);
    size_t limbShift = bits / 64;
    unsigned bitShift = bits % 64;
    for (int32_t i = 0; i < n; ++i) {
        size_t source = i + limbShift;
        uint64_t low = source < size_t(n) ? x->limbs[source] : 0;
        uint64_t high = source + 1 < size_t(n) ? x->limbs[source + 1] : 0;
        x->limbs[i] = bitShift ? (low >> bitShift | high << (64 - bitShift)) : low;
    }
    return BigIntOk;
}

namespace {

// Remainder of u (nu limbs) by v (nv limbs), long division with the divisor normalised so that
// its top limb has its high bit set. Writes nv limbs into remainder.
bool remainderOf(const uint64_t* u, int32_t nu, const uint64_t* v, int32_t nv, uint64_t* remainder)
{
    unsigned shift = static_cast<unsigned>(__builtin_clzll(v[nv - 1]));
    Scratch vn(static_cast<size_t>(nv));
    Scratch un(static_cast<size_t>(nu + 1));
    if (!vn || !un)
        return false;
    uint64_t* V = vn.get();
    uint64_t* U = un.get();
    for (int32_t i = nv - 1; i >= 0; --i)
        V[i] = shift ? (v[i] << shift | (i ? v[i - 1] >> (64 - shift) : 0)) : v[i];
    U[nu] = shift ? u[nu - 1] >> (64 - shift) : 0;
    for (int32_t i = nu - 1; i >= 0; --i)
        U[i] = shift ? (u[i] << shift | (i ? u[i - 1] >> (64 - shift) : 0)) : u[i];
    for (int32_t j = nu - nv; j >= 0; --j) {
        u128 numerator = u128(U[j + nv]) << 64 | U[j + nv - 1];
        u128 qhat = numerator / V[nv - 1];
        u128 rhat = numerator % V[nv - 1];
        while ((qhat >> 64) || (nv > 1 && qhat * V[nv - 2] > (rhat << 64 | U[j + nv - 2]))) {
            --qhat;
            rhat += V[nv - 1];
            if (rhat >> 64)
                break;
        }
        uint64_t q = static_cast<uint64_t>(qhat);
        uint64_t carry = 0;
        uint64_t borrow = 0;
        for (int32_t i = 0; i < nv; ++i) {
            u128 p = u128(q) * V[i] + carry;
            carry = static_cast<uint64_t>(p >> 64);
            u128 t = u128(U[i + j]) - static_cast<uint64_t>(p) - borrow;
            U[i + j] = static_cast<uint64_t>(t);
            borrow = static_cast<uint64_t>(t >> 64) & 1;
        }
        u128 t = u128(U[j + nv]) - carry - borrow;
        U[j + nv] = static_cast<uint64_t>(t);
        if (t >> 64) {
            // The estimate was one too large: add the divisor back.
            uint64_t back = 0;
            for (int32_t i = 0; i < nv; ++i) {
                u128 s = u128(U[i + j]) + V[i] + back;
                U[i + j] = static_cast<uint64_t>(s);
                back = static_cast<uint64_t>(s >> 64);
            }
            U[j + nv] += back;
        }
    }
    for (int32_t i = 0; i < nv; ++i)
        remainder[i] = shift ? (U[i] >> shift | (U[i + 1] << (64 - shift))) : U[i];
    return true;
}

} // namespace

int bigIntMod(RtmfpBigInt* r, const RtmfpBigInt* a, const RtmfpBigInt* b)
{
    int32_t nb = usedLimbs(b);
    if (!nb)
        return BigIntDivisionByZero;
    int32_t na = usedLimbs(a);
    if (compareLimbs(a->limbs, na, b->limbs, nb) < 0)
        return assign(r, a->limbs, na, 1);
    Scratch remainder(static_cast<size_t>(nb));
    if (!remainder || !remainderOf(a->limbs, na, b->limbs, nb, remainder.get()))
        return BigIntNoMemory;
    return assign(r, remainder.get(), nb, 1);
}

namespace {

// Montgomery multiplication out = a * b / R mod N over n limbs; t holds n + 2 limbs. The final
// subtraction is computed either way and chosen by mask, so its time does not depend on the values.
void montMul(uint64_t* out, const uint64_t* a, const uint64_t* b, const uint64_t* N, int32_t n, uint64_t m,
             uint64_t* t, uint64_t* reduced)
{
    std::memset(t, 0, sizeof(uint64_t) * static_cast<size_t>(n + 1));
    // One pass per limb of a adds a[i] * b and u * N together and moves t down a limb.
    for (int32_t i = 0; i < n; ++i) {
        uint64_t ai = a[i];
        u128 s = u128(ai) * b[0] + t[0];
        uint64_t c1 = static_cast<uint64_t>(s >> 64);
        uint64_t low = static_cast<uint64_t>(s);
        uint64_t u = low * m;
        u128 s2 = u128(u) * N[0] + low;
        uint64_t c2 = static_cast<uint64_t>(s2 >> 64);
        for (int32_t j = 1; j < n; ++j) {
            s = u128(ai) * b[j] + t[j] + c1;
            c1 = static_cast<uint64_t>(s >> 64);
            s2 = u128(u) * N[j] + static_cast<uint64_t>(s) + c2;
            c2 = static_cast<uint64_t>(s2 >> 64);
            t[j - 1] = static_cast<uint64_t>(s2);
        }
        s = u128(t[n]) + c1;
        s2 = u128(static_cast<uint64_t>(s)) + c2;
        t[n - 1] = static_cast<uint64_t>(s2);
        t[n] = static_cast<uint64_t>(s >> 64) + static_cast<uint64_t>(s2 >> 64);
    }
    uint64_t borrow = 0;
    for (int32_t j = 0; j < n; ++j) {
        u128 d = u128(t[j]) - N[j] - borrow;
        reduced[j] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    // t >= N unless the subtraction borrowed past the top limb; t < 2N, so its top limb is 0 or 1.
    uint64_t keepReduced = 0 - ((t[n] | (borrow ^ 1)) & 1);
    for (int32_t j = 0; j < n; ++j)
        out[j] = (reduced[j] & keepReduced) | (t[j] & ~keepReduced);
}

// Montgomery squaring out = a * a / R mod N: the square with each cross product once, then one
// reduction; about a third cheaper than a general product. t holds 2n limbs.
void montSqr(uint64_t* out, const uint64_t* a, const uint64_t* N, int32_t n, uint64_t m, uint64_t* t,
             uint64_t* reduced)
{
    std::memset(t, 0, sizeof(uint64_t) * static_cast<size_t>(2 * n));
    for (int32_t i = 0; i < n; ++i) {
        uint64_t carry = 0;
        for (int32_t j = i + 1; j < n; ++j) {
            u128 s = u128(a[i]) * a[j] + t[i + j] + carry;
            t[i + j] = static_cast<uint64_t>(s);
            carry = static_cast<uint64_t>(s >> 64);
        }
        t[i + n] = carry;
    }
    uint64_t shifted = 0;
    for (int32_t k = 0; k < 2 * n; ++k) {
        uint64_t next = t[k] >> 63;
        t[k] = t[k] << 1 | shifted;
        shifted = next;
    }
    uint64_t carry = 0;
    for (int32_t i = 0; i < n; ++i) {
        u128 s = u128(a[i]) * a[i] + t[2 * i] + carry;
        t[2 * i] = static_cast<uint64_t>(s);
        u128 s2 = u128(t[2 * i + 1]) + static_cast<uint64_t>(s >> 64);
        t[2 * i + 1] = static_cast<uint64_t>(s2);
        carry = static_cast<uint64_t>(s2 >> 64);
    }
    uint64_t top = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint64_t u = t[i] * m;
        uint64_t c = 0;
        for (int32_t j = 0; j < n; ++j) {
            u128 s = u128(u) * N[j] + t[i + j] + c;
            t[i + j] = static_cast<uint64_t>(s);
            c = static_cast<uint64_t>(s >> 64);
        }
        u128 s = u128(t[i + n]) + c + top;
        t[i + n] = static_cast<uint64_t>(s);
        top = static_cast<uint64_t>(s >> 64);
    }
    const uint64_t* high = t + n;
    uint64_t borrow = 0;
    for (int32_t j = 0; j < n; ++j) {
        u128 d = u128(high[j]) - N[j] - borrow;
        reduced[j] = static_cast<uint64_t>(d);
        borrow = static_cast<uint64_t>(d >> 64) & 1;
    }
    uint64_t keepReduced = 0 - ((top | (borrow ^ 1)) & 1);
    for (int32_t j = 0; j < n; ++j)
        out[j] = (reduced[j] & keepReduced) | (high[j] & ~keepReduced);
}

uint64_t montgomeryFactor(uint64_t n0)
{
    uint64_t x = n0 + (((n0 + 2) & 4) << 1);
    for (int i = 0; i < 4; ++i)
        x *= 2 - n0 * x;
    return 0 - x;
}

int windowBits(size_t exponentBits)
{
    if (exponentBits < 24)
        return 1;
    if (exponentBits < 80)
        return 3;
    if (exponentBits < 240)
        return 4;
    if (exponentBits < 672)
        return 5;
    return 6;
}

} // namespace

int bigIntExpMod(RtmfpBigInt* x, const RtmfpBigInt* a, const RtmfpBigInt* e, const RtmfpBigInt* nModulus)
{
    int32_t n = usedLimbs(nModulus);
    if (nModulus->sign < 0 || !n || !(nModulus->limbs[0] & 1))
        return BigIntBadInput;
    const uint64_t* N = nModulus->limbs;
    uint64_t m = montgomeryFactor(N[0]);

    // The exponent is scanned over all its limbs, so only its size shows in the time.
    int32_t exponentLimbs = e->limbCount > 0 ? e->limbCount : 0;
    size_t exponentBits = static_cast<size_t>(exponentLimbs) * 64;
    int w = windowBits(exponentBits);
    size_t entries = size_t(1) << w;
    size_t limbs = static_cast<size_t>(n);

    Scratch table(entries * limbs);
    Scratch work(4 * limbs + 4);
    Scratch selected(limbs);
    if (!table || !work || !selected)
        return BigIntNoMemory;
    uint64_t* acc = work.get();
    uint64_t* t = acc + limbs;
    uint64_t* reduced = t + 2 * limbs + 2;
    uint64_t* pick = selected.get();

    RtmfpBigInt rr, base;
    bigIntInit(&rr, &base, nullptr);
    int status = bigIntSetInt(&rr, 1);
    if (!status)
        status = bigIntShiftLeft(&rr, 2 * 64 * limbs);
    if (!status)
        status = bigIntMod(&rr, &rr, nModulus);
    if (!status)
        status = bigIntMod(&base, a, nModulus);
    if (!status)
        status = bigIntGrow(&rr, n);
    if (!status)
        status = bigIntGrow(&base, n);
    if (status) {
        bigIntFree(&rr, &base, nullptr);
        return status;
    }

    Scratch one(limbs);
    if (!one) {
        bigIntFree(&rr, &base, nullptr);
        return BigIntNoMemory;
    }
    one.get()[0] = 1;
    uint64_t* W = table.get();
    montMul(W, rr.limbs, one.get(), N, n, m, t, reduced);                 // 1 in Montgomery form
    montMul(W + limbs, base.limbs, rr.limbs, N, n, m, t, reduced);        // A in Montgomery form
    for (size_t i = 2; i < entries; ++i)
        montMul(W + i * limbs, W + (i - 1) * limbs, W + limbs, N, n, m, t, reduced);
    bigIntFree(&rr, &base, nullptr);

    std::memcpy(acc, W, limbs * 8);
    size_t windows = (exponentBits + static_cast<size_t>(w) - 1) / static_cast<size_t>(w);
    for (size_t k = windows; k-- > 0;) {
        for (int s = 0; s < w; ++s)
            montSqr(acc, acc, N, n, m, t, reduced);
        uint64_t value = 0;
        for (int bit = w - 1; bit >= 0; --bit) {
            size_t index = k * static_cast<size_t>(w) + static_cast<size_t>(bit);
            uint64_t b = index < exponentBits ? (e->limbs[index / 64] >> (index % 64)) & 1 : 0;
            value = value << 1 | b;
        }
        // Read every entry and keep the one wanted, so the access pattern hides the window.
        std::memset(pick, 0, limbs * 8);
        for (size_t i = 0; i < entries; ++i) {
            uint64_t mask = 0 - static_cast<uint64_t>(i == value);
            for (size_t j = 0; j < limbs; ++j)
                pick[j] |= W[i * limbs + j] & mask;
        }
        montMul(acc, acc, pick, N, n, m, t, reduced);
    }
    montMul(acc, acc, one.get(), N, n, m, t, reduced);
    return assign(x, acc, n, 1);
}

} // namespace net
