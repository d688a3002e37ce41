#include "media/video/sorenson/SorensonEncoder.h"

#include "media/video/YuvFrames.h"
#include "media/video/sorenson/SorensonDecoder.h"
#include "media/video/sorenson/SorensonPlanes.h"
#include "media/video/sorenson/SorensonTransform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>

namespace media::sorenson {

namespace {

constexpr int32_t kLumaBorder = 32;
constexpr int32_t kChromaBorder = 16;
constexpr int32_t kRefreshPeriod = 132;

#if !defined(__SSE2__)
int32_t sadRows(const uint8_t* a, int32_t aStride, const uint8_t* b, int32_t bStride, int32_t limit, int32_t size)
{
    int32_t sum = 0;
    for (int32_t r = 0; r < size && sum < limit; ++r, a += aStride, b += bStride)
        for (int32_t c = 0; c < size; ++c)
            sum += std::abs(int32_t(a[c]) - int32_t(b[c]));
    return sum;
}
#endif

// The sum of an 8x8 block's distances from its rounded mean.
int32_t deviation8x8(const uint8_t* p, int32_t stride)
{
#if defined(__SSE2__)
    __m128i rows[4];
    __m128i sum = _mm_setzero_si128();
    for (int32_t r = 0; r < 4; ++r, p += 2 * stride) {
        rows[r] = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                     _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + stride)));
        sum = _mm_add_epi64(sum, _mm_sad_epu8(rows[r], _mm_setzero_si128()));
    }
    const int32_t mean = (_mm_cvtsi128_si32(sum) + _mm_extract_epi16(sum, 4) + 32) >> 6;
    const __m128i means = _mm_set1_epi8(char(mean));
    __m128i deviation = _mm_setzero_si128();
    for (const __m128i& row : rows)
        deviation = _mm_add_epi64(deviation, _mm_sad_epu8(row, means));
    return _mm_cvtsi128_si32(deviation) + _mm_extract_epi16(deviation, 4);
#else
    int32_t sum = 0;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            sum += p[r * stride + c];
    const int32_t mean = (sum + 32) >> 6;
    int32_t deviation = 0;
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            deviation += std::abs(p[r * stride + c] - mean);
    return deviation;
#endif
}

int32_t figureOf(int32_t c, float frameRate)
{
    const double rate = std::max(double(frameRate), 10.0);
    const double figure = c + (3000 - 30 * c) * 0.14 / rate;
    return std::clamp(int32_t(figure), 0, 100);
}

} // namespace

// The motion search spends most of its time here. A sum that reaches the limit may stop early:
// callers only ask whether it stays below.
int32_t sad16x16(const uint8_t* source, int32_t sourceStride, const uint8_t* reference, int32_t referenceStride, int32_t limit)
{
#if defined(__SSE2__)
    int32_t sum = 0;
    for (int32_t r = 0; r < 16 && sum < limit; ++r, source += sourceStride, reference += referenceStride) {
        const __m128i d = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(source)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(reference)));
        sum += _mm_cvtsi128_si32(d) + _mm_extract_epi16(d, 4);
    }
    return sum;
#else
    return sadRows(source, sourceStride, reference, referenceStride, limit, 16);
#endif
}

int32_t sad8x8(const uint8_t* source, int32_t sourceStride, const uint8_t* reference, int32_t referenceStride, int32_t limit)
{
#if defined(__SSE2__)
    int32_t sum = 0;
    for (int32_t r = 0; r < 8 && sum < limit; r += 2, source += 2 * sourceStride, reference += 2 * referenceStride) {
        const __m128i a = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(source)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(source + sourceStride)));
        const __m128i b = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(reference)),
                                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(reference + referenceStride)));
        const __m128i d = _mm_sad_epu8(a, b);
        sum += _mm_cvtsi128_si32(d) + _mm_extract_epi16(d, 4);
    }
    return sum;
#else
    return sadRows(source, sourceStride, reference, referenceStride, limit, 8);
#endif
}

int32_t quantiserOfQuality(int32_t quality)
{
    const int32_t scaled = 3050 - 30 * quality;
    if (scaled <= -100)
        return 1;
    return scaled / 100 + 1;
}

void RateControl::prepare(int32_t budgetBytes, int32_t macroblocks, int32_t quality, int32_t startMode)
{
    budget_ = int32_t(int64_t(budgetBytes) * 8);
    macroblocks_ = macroblocks;
    quality_ = quality;
    startMode_ = startMode;
}

bool RateControl::shouldSkip()
{
    if (budget_ > 0 && balance_ < -(budget_ / 2)) {
        balance_ += budget_;
        return true;
    }
    return false;
}

int64_t RateControl::spent() const
{
    return writer_ ? writer_->position : 0;
}

int32_t RateControl::startFrame(const BitStream* writer, bool inter)
{
    writer_ = writer;
    inter_ = inter;
    dquant_ = 0;
    coded_ = 0;
    quantiserSum_ = 0;
    if (budget_ == 0) {
        qp_ = std::min(quantiserOfQuality(quality_), highest_);
        rowTarget_ = qp_;
        return qp_;
    }
    if (inter) {
        target_ = balance_ < -budget_ / 2 ? int32_t(budget_ / 2.0f) : budget_ + balance_;
        qp_ = nextInter_;
    } else {
        if (firstFrame_) {
            nextIntra_ = nextInter_ = 5;
            firstFrame_ = false;
        }
        qp_ = startMode_ ? nextIntra_ : nextInter_;
        target_ = budget_;
    }
    qp_ = std::clamp(qp_, 1, highest_);
    rowTarget_ = qp_;
    return qp_;
}

int32_t RateControl::startMacroblock(int16_t& mode)
{
    dquant_ = 0;
    if (budget_ == 0 || mode == kModeFourVectors || qp_ == rowTarget_)
        return 0;
    dquant_ = std::clamp(rowTarget_ - qp_, -2, 2);
    qp_ += dquant_;
    if (mode == kModeInter || mode == kModeIntra)
        ++mode;
    return dquant_;
}

void RateControl::undoMacroblock()
{
    qp_ -= dquant_;
    dquant_ = 0;
}

void RateControl::endMacroblock()
{
    ++coded_;
    quantiserSum_ += qp_;
}

void RateControl::endRow()
{
    if (budget_ == 0 || !inter_ || coded_ == 0 || target_ <= 0)
        return;
    const double average = double(quantiserSum_) / coded_;
    const double expected = double(target_) * coded_ / macroblocks_;
    const double row = average * ((double(spent()) - expected) * 1.2 / target_ + 1) + 0.5;
    rowTarget_ = std::clamp(int32_t(std::clamp(row, -1e6, 1e6)), 1, 31);
    rowTarget_ = std::min(rowTarget_, highest_);
}

void RateControl::endFrame()
{
    if (budget_ == 0) {
        nextIntra_ = qp_;
        previousInter_ = inter_;
        return;
    }
    const int64_t bits = spent();
    balance_ = int32_t(std::clamp<int64_t>(int64_t(balance_) + budget_ - bits, INT32_MIN, INT32_MAX));
    const double average = macroblocks_ > 0 ? double(quantiserSum_) / macroblocks_ : qp_;
    nextIntra_ = nextInter_ = int32_t(average + 0.5);
    if (inter_) {
        nextIntra_ = std::max(1, int32_t(nextIntra_ * 0.5 + 0.5));
    } else if (!previousInter_ && target_ > 0) {
        const double next = average * ((double(bits) - target_) * 1.2 / target_ + 1) + 0.5;
        nextIntra_ = std::clamp(int32_t(std::clamp(next, -1e6, 1e6)), 1, 31);
    }
    previousInter_ = inter_;
}

void RateControl::setHighestQuantiser(int32_t q)
{
    highest_ = q;
    if (qp_ > q)
        qp_ = q;
}

SorensonEncoder* SorensonEncoder::create(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0 || width > 0x10000 || height > 0x10000)
        return nullptr;
    auto* encoder = new (std::nothrow) SorensonEncoder;
    if (!encoder)
        return nullptr;
    if (!encoder->allocate(width, height)) {
        delete encoder;
        return nullptr;
    }
    return encoder;
}

bool SorensonEncoder::allocate(int32_t width, int32_t height)
{
    tables_ = acquireEncodeTables();
    if (!tables_)
        return false;
    width_ = width;
    height_ = height;
    paddedWidth_ = (width + 15) & ~15;
    paddedHeight_ = (height + 15) & ~15;
    columns_ = paddedWidth_ / 16;
    rows_ = paddedHeight_ / 16;
    macroblocks_ = columns_ * rows_;
    lumaStride_ = paddedWidth_ + 2 * kLumaBorder;
    chromaStride_ = paddedWidth_ / 2 + 2 * kChromaBorder;
    for (int32_t i = 0; i < 2; ++i) {
        frames_[i].luma = allocateBorderedPlane(paddedWidth_, paddedHeight_, kLumaBorder, storage_[i][0]);
        frames_[i].cb = allocateBorderedPlane(paddedWidth_ / 2, paddedHeight_ / 2, kChromaBorder, storage_[i][1]);
        frames_[i].cr = allocateBorderedPlane(paddedWidth_ / 2, paddedHeight_ / 2, kChromaBorder, storage_[i][2]);
        if (!frames_[i].luma || !frames_[i].cb || !frames_[i].cr)
            return false;
    }
    for (int32_t i = 0; i < 3; ++i)
        if (!(halfPel_[i] = allocateBorderedPlane(paddedWidth_, paddedHeight_, kLumaBorder, halfPelStorage_[i])))
            return false;
    refresh_ = new (std::nothrow) int32_t[size_t(macroblocks_)]();
    motion_ = new (std::nothrow) int32_t[size_t(macroblocks_) * 10]();
    codedVectors_ = new (std::nothrow) int32_t[size_t(macroblocks_) * 8]();
    modes_ = new (std::nothrow) int16_t[size_t(macroblocks_)]();
    // Refresh phases come from a generator of the encoder's own, seeded 0 here, so that no other
    // user of a shared generator is disturbed.
    random_ = 0;
    return refresh_ && motion_ && codedVectors_ && modes_;
}

SorensonEncoder::~SorensonEncoder()
{
    for (auto& frame : storage_)
        for (uint8_t* plane : frame)
            std::free(plane);
    for (uint8_t* plane : halfPelStorage_)
        std::free(plane);
    delete[] refresh_;
    delete[] motion_;
    delete[] codedVectors_;
    delete[] modes_;
    if (tables_)
        releaseEncodeTables();
}

void SorensonEncoder::applySettings(const EncoderSettings& settings)
{
    disposableCount_ = settings.disposableCount;
    frameSkipping_ = settings.frameSkipping != 0;
    minimumQuality_ = settings.minimumQuality;
    noMotionSearch_ = settings.noMotionSearch != 0;
    deblocking_ = settings.deblocking != 0;
    rateStartMode_ = settings.rateStartMode != 0;
    rate_.setHighestQuantiser(frameSkipping_ ? std::clamp(quantiserOfQuality(std::clamp(minimumQuality_, 0, 100)), 1, 31) : 31);
}

EncoderSettings SorensonEncoder::settings() const
{
    EncoderSettings s;
    s.disposableCount = disposableCount_;
    s.frameSkipping = frameSkipping_;
    s.minimumQuality = minimumQuality_;
    s.noMotionSearch = noMotionSearch_;
    s.deblocking = deblocking_;
    s.rateStartMode = rateStartMode_;
    return s;
}

uint32_t SorensonEncoder::nextRandom()
{
    // 31-bit linear congruential generator.
    random_ = (random_ * 1103515245u + 12345u) & 0x7FFFFFFFu;
    return uint32_t(random_);
}

void SorensonEncoder::randomiseRefreshPhases()
{
    for (int32_t i = 0; i < macroblocks_; ++i)
        if (refresh_[i] == 0)
            refresh_[i] = int32_t(double(nextRandom()) / 2147483647.0 * kRefreshPeriod + 0.5) % kRefreshPeriod;
}

void SorensonEncoder::buildHalfPelPlanes()
{
    const Frame& reference = frames_[1 - current_];
    extendPlaneEdges(reference.luma, lumaStride_, paddedWidth_, paddedHeight_, kLumaBorder);
    extendPlaneEdges(reference.cb, chromaStride_, paddedWidth_ / 2, paddedHeight_ / 2, kChromaBorder);
    extendPlaneEdges(reference.cr, chromaStride_, paddedWidth_ / 2, paddedHeight_ / 2, kChromaBorder);
    const int32_t rows = paddedHeight_ + 2 * kLumaBorder;
    const uint8_t* p = reference.luma - int64_t(kLumaBorder) * lumaStride_ - kLumaBorder;
    uint8_t* h = halfPel_[0] - int64_t(kLumaBorder) * lumaStride_ - kLumaBorder;
    uint8_t* v = halfPel_[1] - int64_t(kLumaBorder) * lumaStride_ - kLumaBorder;
    uint8_t* d = halfPel_[2] - int64_t(kLumaBorder) * lumaStride_ - kLumaBorder;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = p + int64_t(y) * lumaStride_;
        // The last row and column pair with themselves: no prediction reaches them.
        const uint8_t* below = y + 1 < rows ? row + lumaStride_ : row;
        for (int32_t x = 0; x < lumaStride_; ++x) {
            const int32_t x1 = x + 1 < lumaStride_ ? x + 1 : x;
            const int64_t at = int64_t(y) * lumaStride_ + x;
            h[at] = uint8_t((row[x] + row[x1] + 1) >> 1);
            v[at] = uint8_t((row[x] + below[x] + 1) >> 1);
            d[at] = uint8_t((row[x] + row[x1] + below[x] + below[x1] + 2) >> 2);
        }
    }
}

int32_t SorensonEncoder::keyFrameFigure(const EncoderPlanes& source, float frameRate)
{
    const Frame& replaced = frames_[current_];
    int32_t largest = 0;
    for (int32_t i = 0; i < macroblocks_; ++i) {
        const int32_t x = 16 * (i % columns_), y = 16 * (i / columns_);
        largest = std::max(largest, sad16x16(source.luma + int64_t(y) * source.lumaStride + x, source.lumaStride,
                                             replaced.luma + int64_t(y) * lumaStride_ + x, lumaStride_, INT32_MAX));
    }
    const int32_t c = std::max(0, int32_t(100.0 * (1.0 - double(largest) / 65280.0)));
    return figureOf(c, frameRate);
}

int32_t SorensonEncoder::estimateMotion(const EncoderPlanes& source, float frameRate, bool wantFigure, int32_t& figure)
{
    const Frame& reference = frames_[1 - current_];
    const uint8_t* planes[4] = {reference.luma, halfPel_[0], halfPel_[1], halfPel_[2]};
    // The sample at a half-pixel position (in half pixels) of the reference.
    auto at = [&](int32_t hx, int32_t hy) {
        return planes[(hx & 1) | (hy & 1) << 1] + int64_t(hy >> 1) * lumaStride_ + (hx >> 1);
    };
    const int32_t left = -8, right = paddedWidth_ - 8, top = -8, bottom = paddedHeight_ - 8;
    int32_t largest = 0;
    for (int32_t i = 0; i < macroblocks_; ++i) {
        const int32_t bx = 16 * (i % columns_), by = 16 * (i / columns_);
        const uint8_t* src = source.luma + int64_t(by) * source.lumaStride + bx;
        int32_t* record = motion_ + size_t(i) * 10;
        if (++refresh_[i] >= kRefreshPeriod) {
            refresh_[i] = 0;
            modes_[i] = kModeIntra;
            std::fill(record, record + 10, 0);
            if (wantFigure)
                largest = std::max(largest, sad16x16(src, source.lumaStride, at(2 * bx, 2 * by), lumaStride_, INT32_MAX));
            continue;
        }
        const int32_t zeroSad = sad16x16(src, source.lumaStride, at(2 * bx, 2 * by), lumaStride_, 131072);
        int32_t best = zeroSad - 100;
        int32_t vx = 0, vy = 0;
        int64_t fourSum = INT32_MAX;
        int32_t blockVectors[8] = {};
        // Half-pixel neighbours of an integer position inside [x0, x1] x [y0, y1].
        auto refine = [&](int32_t x, int32_t y, int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t& bestSad,
                          const uint8_t* block, bool big, int32_t ownX, int32_t ownY, int32_t* outVector) {
            int32_t bestDx = 0, bestDy = 0;
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    if ((dx == 0 && dy == 0) || x + dx < x0 || x + dx > x1 || y + dy < y0 || y + dy > y1)
                        continue;
                    const uint8_t* ref = at(2 * x + dx, 2 * y + dy);
                    const int32_t sad = big ? sad16x16(block, source.lumaStride, ref, lumaStride_, bestSad)
                                            : sad8x8(block, source.lumaStride, ref, lumaStride_, bestSad);
                    if (sad < bestSad) {
                        bestSad = sad;
                        bestDx = dx;
                        bestDy = dy;
                    }
                }
            }
            outVector[0] = 2 * x + bestDx - 2 * ownX;
            outVector[1] = 2 * y + bestDy - 2 * ownY;
        };
        if (!noMotionSearch_) {
            const int32_t x0 = std::max(bx - 4, left), x1 = std::min(bx + 3, right);
            const int32_t y0 = std::max(by - 4, top), y1 = std::min(by + 3, bottom);
            int32_t bestX = bx, bestY = by;
            for (int32_t y = y0; y <= y1; ++y) {
                for (int32_t x = x0; x <= x1; ++x) {
                    if (x == bx && y == by)
                        continue;
                    const int32_t sad = sad16x16(src, source.lumaStride, at(2 * x, 2 * y), lumaStride_, best);
                    if (sad < best) {
                        best = sad;
                        bestX = x;
                        bestY = y;
                    }
                }
            }
            int32_t v[2];
            refine(bestX, bestY, x0, x1, y0, y1, best, src, true, bx, by, v);
            vx = v[0];
            vy = v[1];
            fourSum = 0;
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t cx = bx + 8 * (k % 2), cy = by + 8 * (k / 2);
                const uint8_t* block = source.luma + int64_t(cy) * source.lumaStride + cx;
                const int32_t bx0 = std::max(cx - 1, left), bx1 = std::min(cx, right);
                const int32_t by0 = std::max(cy - 1, top), by1 = std::min(cy, bottom);
                int32_t blockBest = INT32_MAX, bestBx = cx, bestBy = cy;
                for (int32_t y = by0; y <= by1; ++y) {
                    for (int32_t x = bx0; x <= bx1; ++x) {
                        const int32_t sad = sad8x8(block, source.lumaStride, at(2 * x, 2 * y), lumaStride_, blockBest);
                        if (sad < blockBest) {
                            blockBest = sad;
                            bestBx = x;
                            bestBy = y;
                        }
                    }
                }
                refine(bestBx, bestBy, bx0, bx1, by0, by1, blockBest, block, false, cx, cy, blockVectors + 2 * k);
                fourSum += blockBest;
            }
        }
        int16_t mode = fourSum < int64_t(best) - 100 ? kModeFourVectors : kModeInter;
        // Deviations are never negative: below the margin no block need be measured, and the sum
        // may stop once it reaches the limit.
        const int64_t limit = (mode == kModeFourVectors ? fourSum : best) - 500;
        int64_t deviation = 0;
        for (int32_t k = 0; k < 4 && deviation < limit; ++k)
            deviation += deviation8x8(src + int64_t(8 * (k / 2)) * source.lumaStride + 8 * (k % 2), source.lumaStride);
        if (deviation < limit) {
            mode = kModeIntra;
            std::fill(record, record + 10, 0);
            refresh_[i] = 0;
        } else {
            record[0] = vx;
            record[1] = vy;
            for (int32_t k = 0; k < 4; ++k) {
                record[2 + 2 * k] = mode == kModeFourVectors ? blockVectors[2 * k] : vx;
                record[3 + 2 * k] = mode == kModeFourVectors ? blockVectors[2 * k + 1] : vy;
            }
        }
        modes_[i] = mode;
        largest = std::max(largest, zeroSad);
    }
    if (wantFigure) {
        const int32_t c = std::max(0, int32_t(100.0 * (1.0 - double(largest) / 56064.0)));
        figure = figureOf(c, frameRate);
    }
    return kEncodeOk;
}

void SorensonEncoder::predictLuma(int32_t x, int32_t y, int32_t vx, int32_t vy, uint8_t* out) const
{
    const Frame& reference = frames_[1 - current_];
    const uint8_t* planes[4] = {reference.luma, halfPel_[0], halfPel_[1], halfPel_[2]};
    const uint8_t* src = planes[(vx & 1) | (vy & 1) << 1] + int64_t(y + (vy >> 1)) * lumaStride_ + x + (vx >> 1);
    for (int32_t r = 0; r < 8; ++r)
        std::memcpy(out + int64_t(r) * lumaStride_, src + int64_t(r) * lumaStride_, 8);
}

void SorensonEncoder::predictChroma(int32_t x, int32_t y, int32_t cx, int32_t cy)
{
    const Frame& reference = frames_[1 - current_];
    Frame& current = frames_[current_];
    const int64_t offset = int64_t(y + (cy >> 1)) * chromaStride_ + x + (cx >> 1);
    const int64_t at = int64_t(y) * chromaStride_ + x;
    for (const auto& [from, to] : {std::pair {reference.cb, current.cb}, std::pair {reference.cr, current.cr}}) {
        const uint8_t* src = from + offset;
        uint8_t* out = to + at;
        if (!(cx & 1) && !(cy & 1)) {
            for (int32_t r = 0; r < 8; ++r, src += chromaStride_, out += chromaStride_)
                std::memcpy(out, src, 8);
            continue;
        }
        for (int32_t r = 0; r < 8; ++r, src += chromaStride_, out += chromaStride_) {
            for (int32_t c = 0; c < 8; ++c) {
                if (!(cy & 1))
                    out[c] = uint8_t((src[c] + src[c + 1] + 1) >> 1);
                else if (!(cx & 1))
                    out[c] = uint8_t((src[c] + src[c + chromaStride_] + 1) >> 1);
                else
                    out[c] = uint8_t((src[c] + src[c + 1] + src[c + chromaStride_] + src[c + chromaStride_ + 1] + 2) >> 2);
            }
        }
    }
}

namespace {

// Levels of an intra block and its reconstruction; true when any AC level is set.
bool quantiseIntra(const uint8_t* src, int32_t srcStride, int32_t qp, int32_t* levels, uint8_t* out, int32_t outStride)
{
    int16_t samples[64];
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            samples[r * 8 + c] = src[r * srcStride + c];
    int32_t coefficients[64];
    forwardDct8x8(samples, 8, coefficients);
    levels[0] = std::clamp((coefficients[0] + 4) >> 3, 1, 254);
    bool coded = false;
    for (int32_t i = 1; i < 64; ++i) {
        levels[i] = QuantTable::level(qp, coefficients[i]);
        coded = coded || levels[i] != 0;
    }
    if (!coded) {
        for (int32_t r = 0; r < 8; ++r)
            std::memset(out + int64_t(r) * outStride, levels[0], 8);
        return false;
    }
    int32_t dequantised[64];
    dequantised[0] = 8 * levels[0];
    for (int32_t i = 1; i < 64; ++i)
        dequantised[i] = DequantTable::coefficient(qp, levels[i]);
    inverseDctToPixels(dequantised, out, outStride);
    return true;
}

// Levels of an inter block over the prediction in out; reconstructs it in place when coded.
bool quantiseInter(const uint8_t* src, int32_t srcStride, int32_t qp, int32_t* levels, uint8_t* out, int32_t outStride)
{
    int16_t difference[64];
    int32_t total = 0;
    for (int32_t r = 0; r < 8; ++r) {
        for (int32_t c = 0; c < 8; ++c) {
            difference[r * 8 + c] = int16_t(src[r * srcStride + c] - out[r * outStride + c]);
            total += std::abs(difference[r * 8 + c]);
        }
    }
    // No coefficient of the orthonormal transform exceeds a quarter of the differences' sum (two
    // more for the fixed point): below the first non-zero level the block is not coded.
    if (total < 4 * (2 * qp + qp / 2 - 2))
        return false;
    int32_t coefficients[64];
    forwardDct8x8(difference, 8, coefficients);
    bool coded = false;
    for (int32_t i = 0; i < 64; ++i) {
        levels[i] = QuantTable::level(qp, coefficients[i]);
        coded = coded || levels[i] != 0;
    }
    if (!coded)
        return false;
    int32_t dequantised[64];
    for (int32_t i = 0; i < 64; ++i)
        dequantised[i] = DequantTable::coefficient(qp, levels[i]);
    int16_t residual[64];
    inverseDct8x8(dequantised, residual);
    for (int32_t r = 0; r < 8; ++r)
        for (int32_t c = 0; c < 8; ++c)
            out[r * outStride + c] = clampPixel(out[r * outStride + c] + residual[r * 8 + c]);
    return true;
}

} // namespace

void writeBlockCoefficients(BitStream& writer, const VlcEncodeTable& tcoef, const int32_t* levels, bool intra, bool coded)
{
    if (intra)
        writer.writeBits(levels[0] == 128 ? 255u : uint32_t(levels[0]), 8);
    if (!coded)
        return;
    int32_t lastPosition = -1;
    for (int32_t p = intra ? 1 : 0; p < 64; ++p)
        if (levels[kZigzag[p]] != 0)
            lastPosition = p;
    int32_t run = 0;
    for (int32_t p = intra ? 1 : 0; p <= lastPosition; ++p) {
        const int32_t level = levels[kZigzag[p]];
        if (level == 0) {
            ++run;
            continue;
        }
        const int32_t last = p == lastPosition ? 1 : 0;
        const int32_t magnitude = std::abs(level);
        const int32_t value = tcoefValue(last, run, magnitude);
        if (value >= 0) {
            writer.writeVlc(value, tcoef);
            writer.writeBits(level < 0 ? 1 : 0, 1);
        } else {
            writer.writeVlc(kTcoefEscape, tcoef);
            const bool wide = level < -64 || level > 63;
            writer.writeBits(wide ? 1 : 0, 1);
            writer.writeBits(uint32_t(last), 1);
            writer.writeBits(uint32_t(run), 6);
            writer.writeBits(uint32_t(level), wide ? 11 : 7);
        }
        run = 0;
    }
}

int32_t SorensonEncoder::writeMacroblockHeader(bool notCoded, int32_t cbp, bool inInter, int16_t mode, int32_t dquant)
{
    if (inInter) {
        writer_.writeBits(notCoded ? 1 : 0, 1);
        if (notCoded)
            return kEncodeOk;
        writer_.writeVlc(mode * 4 + (cbp & 3), tables_->interMcbpc);
    } else {
        writer_.writeVlc((cbp & 3) + (mode == kModeIntraQ ? 4 : 0), tables_->intraMcbpc);
    }
    const int32_t cbpy = cbp >> 2;
    writer_.writeVlc(mode == kModeIntra || mode == kModeIntraQ ? cbpy : cbpy ^ 15, tables_->cbpy);
    if (mode == kModeInterQ || mode == kModeIntraQ) {
        static const int32_t codes[5] = {1, 0, -1, 2, 3};
        if (dquant < -2 || dquant > 2 || dquant == 0)
            return kEncodeBadQuantiserChange;
        writer_.writeBits(uint32_t(codes[dquant + 2]), 2);
    }
    return kEncodeOk;
}

int32_t SorensonEncoder::codeIntraMacroblock(const EncoderPlanes& source, int32_t index, int16_t mode, int32_t dquant,
                                             bool inInter)
{
    Frame& current = frames_[current_];
    const int32_t x = 16 * (index % columns_), y = 16 * (index / columns_);
    const int32_t qp = rate_.quantiser();
    int32_t levels[6][64];
    int32_t cbp = 0;
    for (int32_t b = 0; b < 4; ++b) {
        const int32_t bx = x + 8 * (b % 2), by = y + 8 * (b / 2);
        if (quantiseIntra(source.luma + int64_t(by) * source.lumaStride + bx, source.lumaStride, qp, levels[b],
                          current.luma + int64_t(by) * lumaStride_ + bx, lumaStride_))
            cbp |= 32 >> b;
    }
    const int64_t chroma = int64_t(y / 2) * source.chromaStride + x / 2;
    const int64_t at = int64_t(y / 2) * chromaStride_ + x / 2;
    if (quantiseIntra(source.cb + chroma, source.chromaStride, qp, levels[4], current.cb + at, chromaStride_))
        cbp |= 2;
    if (quantiseIntra(source.cr + chroma, source.chromaStride, qp, levels[5], current.cr + at, chromaStride_))
        cbp |= 1;
    if (const int32_t error = writeMacroblockHeader(false, cbp, inInter, mode, dquant))
        return error;
    for (int32_t b = 0; b < 6; ++b)
        writeBlockCoefficients(writer_, tables_->tcoef, levels[b], true, cbp & (32 >> b));
    return kEncodeOk;
}

int32_t SorensonEncoder::codeInterMacroblock(const EncoderPlanes& source, int32_t index, int16_t mode, int32_t dquant)
{
    Frame& current = frames_[current_];
    const int32_t x = 16 * (index % columns_), y = 16 * (index / columns_);
    int32_t* record = motion_ + size_t(index) * 10;
    const bool four = mode == kModeFourVectors;
    for (int32_t b = 0; b < 4; ++b) {
        const int32_t bx = x + 8 * (b % 2), by = y + 8 * (b / 2);
        predictLuma(bx, by, record[2 + 2 * b], record[3 + 2 * b], current.luma + int64_t(by) * lumaStride_ + bx);
    }
    const int32_t cx = four ? chromaVectorOfSum(record[2] + record[4] + record[6] + record[8]) : chromaVector(record[0]);
    const int32_t cy = four ? chromaVectorOfSum(record[3] + record[5] + record[7] + record[9]) : chromaVector(record[1]);
    predictChroma(x / 2, y / 2, cx, cy);

    const int32_t qp = rate_.quantiser();
    int32_t levels[6][64];
    int32_t cbp = 0;
    for (int32_t b = 0; b < 4; ++b) {
        const int32_t bx = x + 8 * (b % 2), by = y + 8 * (b / 2);
        if (quantiseInter(source.luma + int64_t(by) * source.lumaStride + bx, source.lumaStride, qp, levels[b],
                          current.luma + int64_t(by) * lumaStride_ + bx, lumaStride_))
            cbp |= 32 >> b;
    }
    const int64_t chroma = int64_t(y / 2) * source.chromaStride + x / 2;
    const int64_t at = int64_t(y / 2) * chromaStride_ + x / 2;
    if (quantiseInter(source.cb + chroma, source.chromaStride, qp, levels[4], current.cb + at, chromaStride_))
        cbp |= 2;
    if (quantiseInter(source.cr + chroma, source.chromaStride, qp, levels[5], current.cr + at, chromaStride_))
        cbp |= 1;

    int32_t* coded = codedVectors_ + size_t(index) * 8;
    if (!four && cbp == 0 && record[0] == 0 && record[1] == 0) {
        rate_.undoMacroblock();
        std::fill(coded, coded + 8, 0);
        return writeMacroblockHeader(true, 0, true, mode, 0);
    }
    if (const int32_t error = writeMacroblockHeader(false, cbp, true, mode, dquant))
        return error;
    for (int32_t k = 0; k < (four ? 4 : 1); ++k) {
        int32_t predictor[2];
        predictVector(codedVectors_, columns_, index, index / columns_, k, predictor);
        const int32_t v[2] = {four ? record[2 + 2 * k] : record[0], four ? record[3 + 2 * k] : record[1]};
        for (int32_t c = 0; c < 2; ++c) {
            int32_t difference = v[c] - predictor[c];
            if (difference >= 32)
                difference -= 64;
            else if (difference < -32)
                difference += 64;
            if (difference < -32 || difference > 31)
                return kEncodeBadVector;
            writer_.writeVlc(difference, tables_->mvd);
        }
        for (int32_t b = four ? k : 0; b < (four ? k + 1 : 4); ++b) {
            coded[2 * b] = v[0];
            coded[2 * b + 1] = v[1];
        }
    }
    for (int32_t b = 0; b < 6; ++b)
        writeBlockCoefficients(writer_, tables_->tcoef, levels[b], false, cbp & (32 >> b));
    return kEncodeOk;
}

int32_t SorensonEncoder::encodeFrame(const EncoderPlanes& source, bool isKey, int32_t bytesPerFrame, int32_t quality,
                                     uint8_t* out, int32_t capacity, float frameRate, bool wantFigure, EncodedFrame& result)
{
    result.length = 0;
    writer_.openWrite(out, capacity);
    rate_.prepare(int32_t(uint32_t(bytesPerFrame) % (1u << 29)), macroblocks_, quality, rateStartMode_);
    if (frameSkipping_ && rate_.shouldSkip())
        return kEncodeOk;
    temporalReference_ = (temporalReference_ + 1) % 256;
    if (framesEncoded_ == 0)
        isKey = true;
    PictureHeader header;
    header.temporalReference = temporalReference_;
    header.width = width_;
    header.height = height_;
    header.deblocking = deblocking_ ? 1 : 0;
    int32_t figure = 0;
    if (isKey) {
        disposableCounter_ = 0;
        if (wantFigure && framesEncoded_ > 0)
            figure = keyFrameFigure(source, frameRate);
        pictureType_ = header.type = 0;
        writePictureHeader(writer_, header, rate_.startFrame(&writer_, false));
        for (int32_t row = 0; row < rows_; ++row) {
            for (int32_t column = 0; column < columns_; ++column) {
                int16_t mode = kModeIntra;
                const int32_t dquant = rate_.startMacroblock(mode);
                if (const int32_t error = codeIntraMacroblock(source, row * columns_ + column, mode, dquant, false))
                    return error;
                rate_.endMacroblock();
            }
            rate_.endRow();
        }
        writer_.alignToByte();
        rate_.endFrame();
        randomiseRefreshPhases();
    } else {
        if (disposableCounter_ < disposableCount_) {
            ++disposableCounter_;
            pictureType_ = 2;
        } else {
            disposableCounter_ = 0;
            pictureType_ = 1;
        }
        header.type = pictureType_;
        if (!noMotionSearch_)
            buildHalfPelPlanes();
        if (const int32_t error = estimateMotion(source, frameRate, wantFigure, figure))
            return error;
        writePictureHeader(writer_, header, rate_.startFrame(&writer_, true));
        std::fill(codedVectors_, codedVectors_ + size_t(macroblocks_) * 8, 0);
        int32_t intra = 0;
        for (int32_t row = 0; row < rows_; ++row) {
            for (int32_t column = 0; column < columns_; ++column) {
                const int32_t i = row * columns_ + column;
                int16_t mode = modes_[i];
                const int32_t dquant = rate_.startMacroblock(mode);
                int32_t error = kEncodeOk;
                switch (mode) {
                case kModeInter:
                case kModeInterQ:
                case kModeFourVectors: error = codeInterMacroblock(source, i, mode, dquant); break;
                case kModeIntra:
                case kModeIntraQ:
                    ++intra;
                    error = codeIntraMacroblock(source, i, mode, dquant, true);
                    break;
                default: error = kEncodeBadMode; break;
                }
                if (error)
                    return error;
                rate_.endMacroblock();
            }
            rate_.endRow();
        }
        writer_.alignToByte();
        rate_.endFrame();
        if (intra * 10 > macroblocks_ * 3)
            randomiseRefreshPhases();
    }
    if (const int32_t status = writer_.takeStatus())
        return status;
    result.type = pictureType_;
    result.figure = figure;
    result.length = writer_.byteLength();
    const Frame& made = frames_[current_];
    result.reconstruction = {made.luma, made.cb, made.cr, lumaStride_, chromaStride_};
    ++framesEncoded_;
    if (pictureType_ != 2)
        current_ = 1 - current_;
    return kEncodeOk;
}

void rgbToYuv420(const PixelBufferDesc& source, int32_t paddedWidth, int32_t paddedHeight, uint8_t* luma, uint8_t* cb,
                 uint8_t* cr)
{
    // BT.601 studio-swing contributions x 256, rounded half away from zero.
    struct Tables
    {
        int32_t y[3][256], u[3][256], v[3][256];
    };
    static const Tables tables = [] {
        Tables t {};
        const double ky[3] = {65.738, 129.057, 25.064}, ku[3] = {-37.945, -74.494, 112.439},
                     kv[3] = {112.439, -94.154, -18.285};
        auto round = [](double v) { return int32_t(v < 0 ? v - 0.5 : v + 0.5); };
        for (int32_t c = 0; c < 3; ++c) {
            for (int32_t i = 0; i < 256; ++i) {
                t.y[c][i] = round(ky[c] * i);
                t.u[c][i] = round(ku[c] * i);
                t.v[c][i] = round(kv[c] * i);
            }
        }
        return t;
    }();
    const int32_t width = source.width, height = source.height;
    const int32_t bytes = source.format == PixelBufferDesc::kRgb24 ? 3 : 4;
    auto pixel = [&](int32_t x, int32_t y) {
        const int32_t row = source.bottomUp ? height - 1 - y : y;
        return source.pixels + int64_t(row) * source.stride + int64_t(x) * bytes;
    };
    const int32_t chromaWidth = paddedWidth / 2;
    for (int32_t y = 0; y < paddedHeight; ++y) {
        const int32_t sy = std::min(y, height - 1);
        for (int32_t x = 0; x < paddedWidth; ++x) {
            const uint8_t* p = pixel(std::min(x, width - 1), sy);
            luma[int64_t(y) * paddedWidth + x] = uint8_t(((tables.y[0][p[2]] + tables.y[1][p[1]] + tables.y[2][p[0]]) >> 8) + 16);
        }
    }
    const int32_t chromaHeight = paddedHeight / 2;
    const int32_t usedWidth = (width + 1) / 2, usedHeight = (height + 1) / 2;
    for (int32_t y = 0; y < chromaHeight; ++y) {
        uint8_t* cbRow = cb + int64_t(y) * chromaWidth;
        uint8_t* crRow = cr + int64_t(y) * chromaWidth;
        if (y >= usedHeight) {
            std::memcpy(cbRow, cbRow - chromaWidth, size_t(chromaWidth));
            std::memcpy(crRow, crRow - chromaWidth, size_t(chromaWidth));
            continue;
        }
        for (int32_t x = 0; x < chromaWidth; ++x) {
            if (x >= usedWidth) {
                cbRow[x] = cbRow[x - 1];
                crRow[x] = crRow[x - 1];
                continue;
            }
            // At an odd edge the pixels inside the picture are averaged.
            const int32_t xs = 2 * x + 1 < width ? 2 : 1, ys = 2 * y + 1 < height ? 2 : 1;
            int32_t sum[3] = {};
            for (int32_t j = 0; j < ys; ++j) {
                for (int32_t i = 0; i < xs; ++i) {
                    const uint8_t* p = pixel(2 * x + i, 2 * y + j);
                    for (int32_t c = 0; c < 3; ++c)
                        sum[c] += p[c];
                }
            }
            const int32_t count = xs * ys;
            const int32_t b = sum[0] / count, g = sum[1] / count, r = sum[2] / count;
            cbRow[x] = uint8_t(((tables.u[0][r] + tables.u[1][g] + tables.u[2][b]) >> 8) + 128);
            crRow[x] = uint8_t(((tables.v[0][r] + tables.v[1][g] + tables.v[2][b]) >> 8) + 128);
        }
    }
}

SorensonEncoderHandle* openSorensonEncoder(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    auto* handle = new (std::nothrow) SorensonEncoderHandle;
    if (!handle)
        return nullptr;
    handle->width = width;
    handle->height = height;
    handle->encoder = SorensonEncoder::create(width, height);
    handle->table = YuvToRgbTable::create(0, false);
    const size_t padded = size_t((width + 15) & ~15) * size_t((height + 15) & ~15);
    handle->planes[0] = new (std::nothrow) uint8_t[padded];
    handle->planes[1] = new (std::nothrow) uint8_t[padded / 4];
    handle->planes[2] = new (std::nothrow) uint8_t[padded / 4];
    if (!handle->planes[0] || !handle->planes[1] || !handle->planes[2]) {
        closeSorensonEncoder(handle);
        return nullptr;
    }
    return handle;
}

int32_t encodeSorensonPlanes(SorensonEncoderHandle* handle, const EncoderPlanes& source, bool isKey, int32_t bytesPerFrame,
                             int32_t quality, uint8_t* out, int32_t* inOutLength, int32_t* outFigure, float frameRate,
                             int32_t* outType, EncoderPlanes* reconstruction)
{
    if (!handle || !handle->encoder)
        return kEncodeNoEncoder;
    EncodedFrame frame;
    const int32_t result = handle->encoder->encodeFrame(source, isKey, bytesPerFrame, quality, out, *inOutLength, frameRate,
                                                        outFigure != nullptr, frame);
    if (result != kEncodeOk)
        return result;
    *inOutLength = frame.length;
    if (frame.length == 0)
        return kEncodeOk;
    if (outType)
        *outType = frame.type;
    if (outFigure)
        *outFigure = frame.figure;
    if (reconstruction)
        *reconstruction = frame.reconstruction;
    return kEncodeOk;
}

int32_t encodeSorensonFrame(SorensonEncoderHandle* handle, const PixelBufferDesc& source, bool isKey, int32_t bytesPerFrame,
                            int32_t quality, uint8_t* out, int32_t* inOutLength, int32_t* outFigure, float frameRate,
                            int32_t* outType)
{
    if (source.format != PixelBufferDesc::kRgb24 && source.format != PixelBufferDesc::kArgb32)
        return kEncodeBadSource;
    if (!handle || !handle->encoder)
        return kEncodeNoEncoder;
    if (source.width != handle->width || source.height != handle->height || !source.pixels)
        return kEncodeBadSource;
    SorensonEncoder& encoder = *handle->encoder;
    rgbToYuv420(source, encoder.paddedWidth(), encoder.paddedHeight(), handle->planes[0], handle->planes[1], handle->planes[2]);
    const EncoderPlanes planes {handle->planes[0], handle->planes[1], handle->planes[2], encoder.paddedWidth(),
                                encoder.paddedWidth() / 2};
    return encodeSorensonPlanes(handle, planes, isKey, bytesPerFrame, quality, out, inOutLength, outFigure, frameRate,
                                outType, nullptr);
}

void closeSorensonEncoder(SorensonEncoderHandle* handle)
{
    if (!handle)
        return;
    YuvToRgbTable::destroy(handle->table);
    delete handle->encoder;
    for (uint8_t* plane : handle->planes)
        delete[] plane;
    delete handle;
}

int32_t setSorensonEncoderSettings(SorensonEncoderHandle* handle, const EncoderSettings& settings)
{
    if (settings.size != 48)
        return kEncodeBadSettings;
    if (handle && handle->encoder)
        handle->encoder->applySettings(settings);
    return kEncodeOk;
}

int32_t getSorensonEncoderSettings(SorensonEncoderHandle* handle, EncoderSettings& settings)
{
    if (settings.size != 48)
        return kEncodeBadSettings;
    if (handle && handle->encoder)
        settings = handle->encoder->settings();
    return kEncodeOk;
}

} // namespace media::sorenson
