#include "media/sound/Nellymoser.h"

#include "media/sound/SoundData.h"
#include "player/NumberUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace media {

namespace Nellymoser {

namespace {

constexpr uint64_t kMagic = 64206;
constexpr uint8_t kEncoderKind = 10;
constexpr uint8_t kDecoderKind = 11;
constexpr int kBands = 23;
constexpr int kBins = 124;
constexpr int kHalf = 128;
constexpr int kDetailBits = 198;
constexpr int kBitCap = 6;
// 2^19 / 124, for the division by the bin count in fixed point.
constexpr int kBaseOffset = 4228;
constexpr int kBaseShift = 19;
// Output scale of the inverse transform below.
constexpr double kOutputGain = 1.0 / 8;

constexpr int kBandEdges[kBands + 1] = {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 21, 24,
                                        28, 32, 37, 43, 49, 56, 64, 73, 83, 95, 109, 124};

constexpr int16_t kInitialEnergy[64] = {
    3134,  5342,  6870,  7792,  8569,  9185,  9744,  10191, 10631, 11061, 11434, 11770, 12116,
    12513, 12925, 13300, 13674, 14027, 14352, 14716, 15117, 15477, 15824, 16157, 16513, 16804,
    17090, 17401, 17679, 17948, 18238, 18520, 18764, 19078, 19381, 19640, 19921, 20205, 20500,
    20813, 21162, 21465, 21794, 22137, 22453, 22756, 23067, 23350, 23636, 23926, 24227, 24521,
    24819, 25107, 25414, 25730, 26120, 26497, 26895, 27344, 27877, 28463, 29426, 31355};

constexpr int16_t kEnergyDelta[32] = {-11725, -9420, -7910, -6801, -5948, -5233, -4599, -4039,
                                      -3507,  -3030, -2596, -2170, -1774, -1383, -1016, -660,
                                      -329,   -1,    337,   696,   1085,  1512,  1962,  2433,
                                      2968,   3569,  4314,  5279,  6622,  8154,  10076, 12975};

// Indexed by (1 << bits) - 1 + code.
constexpr float kDequantisation[127] = {
    0.0f,
    -0.847256f, 0.722471f,
    -1.524748f, -0.453148f, 0.375361f, 1.47179f,
    -1.982258f, -1.192938f, -0.582937f, -0.069378f, 0.390957f, 0.90692f, 1.486274f, 2.221541f,
    -2.388787f, -1.806754f, -1.410542f, -1.077361f, -0.799501f, -0.555811f, -0.333402f, -0.132449f,
    0.056802f, 0.254877f, 0.477355f, 0.738685f, 1.044306f, 1.395446f, 1.809875f, 2.391876f,
    -2.389383f, -1.988468f, -1.751404f, -1.564312f, -1.392213f, -1.216465f, -1.04695f, -0.89051f,
    -0.764558f, -0.645458f, -0.525928f, -0.405955f, -0.302972f, -0.20969f, -0.123987f, -0.047923f,
    0.025773f, 0.100134f, 0.173718f, 0.258554f, 0.35229f, 0.456988f, 0.576775f, 0.700316f,
    0.842552f, 1.009388f, 1.182135f, 1.353456f, 1.532082f, 1.733262f, 1.972235f, 2.397814f,
    -2.575631f, -2.057332f, -1.898492f, -1.772781f, -1.66626f, -1.574218f, -1.499332f, -1.431664f,
    -1.365228f, -1.300099f, -1.228093f, -1.158858f, -1.092125f, -1.013574f, -0.920285f, -0.828705f,
    -0.737489f, -0.644776f, -0.559094f, -0.485714f, -0.411032f, -0.34597f, -0.285116f, -0.234162f,
    -0.187058f, -0.14425f, -0.110717f, -0.073968f, -0.036561f, -0.007329f, 0.020361f, 0.047904f,
    0.075197f, 0.0981f, 0.122039f, 0.1459f, 0.169435f, 0.197046f, 0.225243f, 0.255687f,
    0.28701f, 0.31971f, 0.352583f, 0.388907f, 0.433492f, 0.476946f, 0.520482f, 0.564453f,
    0.612204f, 0.668593f, 0.734165f, 0.803216f, 0.878404f, 0.956621f, 1.039707f, 1.129377f,
    1.221116f, 1.308028f, 1.40248f, 1.505682f, 1.622773f, 1.772496f, 1.943088f, 2.290393f};

} // namespace

struct Handle : CodecAllocated
{
    uint64_t magic = kMagic;
    uint8_t kind = 0;
    // The second half of the last inverse transform, still to be overlapped.
    float overlap[kHalf] = {};
};

namespace {

// Reads fields least significant bit first, wrapping at the data size.
class BitReader
{
public:
    explicit BitReader(Request& request) : request_(request) {}

    int read(int count)
    {
        int value = 0;
        for (int got = 0; got < count;) {
            const int take = std::min(count - got, 8 - request_.readBit);
            const int bits = (request_.data[request_.readByte] >> request_.readBit) & ((1 << take) - 1);
            value |= bits << got;
            got += take;
            request_.readBit = uint16_t(request_.readBit + take);
            if (request_.readBit == 8) {
                request_.readBit = 0;
                request_.readByte = uint16_t((request_.readByte + 1) % request_.dataSize);
            }
        }
        return value;
    }

private:
    Request& request_;
};

int headroom(int& value)
{
    if (value == 0)
        return 31;
    int log2 = 0;
    for (unsigned magnitude = unsigned(std::abs(value)); magnitude > 1; magnitude >>= 1)
        ++log2;
    const int shift = 30 - log2;
    value = int(unsigned(value) << shift);
    return shift;
}

int signedShift(int value, int shift)
{
    return shift > 0 ? int(unsigned(value) << shift) : value >> -shift;
}

int binBits(int16_t energy, int shift, int16_t offset)
{
    const int value = ((energy - offset) >> (shift - 1)) + 1;
    return std::clamp(value >> 1, 0, kBitCap);
}

int sumBits(const int16_t* energies, int shift, int16_t offset)
{
    int total = 0;
    for (int i = 0; i < kBins; ++i)
        total += binBits(energies[i], shift, offset);
    return total;
}

// Spreads the coefficient bits of a half block over the bins by their log energies: one offset
// subtracted from every energy, searched until the bits add up to the budget.
void allocateBits(const int* energies, int* bits)
{
    int largest = 0;
    for (int i = 0; i < kBins; ++i)
        largest = std::max(largest, energies[i]);
    int shift = -16 + headroom(largest);
    int16_t scaled[kBins];
    int sum = 0;
    for (int i = 0; i < kBins; ++i) {
        scaled[i] = int16_t((3 * int16_t(signedShift(energies[i], shift))) >> 2);
        sum += scaled[i];
    }
    shift += 11;
    const int savedShift = shift;
    sum -= int(unsigned(kDetailBits) << shift);
    shift += headroom(sum);
    int smallOffset = (kBaseOffset * (sum >> 16)) >> 15;
    shift = savedShift - (kBaseShift + shift - 31);
    smallOffset = signedShift(smallOffset, shift);

    int total = sumBits(scaled, savedShift, int16_t(smallOffset));
    if (total != kDetailBits) {
        int step = total - kDetailBits;
        for (shift = 0; std::abs(step) <= 16383; ++shift)
            step *= 2;
        step = (step * kBaseOffset) >> 15;
        shift = savedShift - (kBaseShift + shift - 15);
        step = signedShift(step, shift);

        int lastOffset = smallOffset;
        int lastTotal = total;
        int evaluations = 1;
        for (; evaluations < 20; ++evaluations) {
            lastOffset = smallOffset;
            smallOffset += step;
            lastTotal = total;
            total = sumBits(scaled, savedShift, int16_t(smallOffset));
            if ((total - kDetailBits) * (lastTotal - kDetailBits) <= 0)
                break;
        }
        int bigOffset;
        int bigTotal;
        int smallTotal;
        if (total > kDetailBits) {
            bigOffset = smallOffset;
            smallOffset = lastOffset;
            bigTotal = total;
            smallTotal = lastTotal;
        } else {
            bigOffset = lastOffset;
            bigTotal = lastTotal;
            smallTotal = total;
        }
        while (total != kDetailBits && evaluations <= 19) {
            const int offset = (bigOffset + smallOffset) >> 1;
            total = sumBits(scaled, savedShift, int16_t(offset));
            if (total > kDetailBits) {
                bigOffset = offset;
                bigTotal = total;
            } else {
                smallOffset = offset;
                smallTotal = total;
            }
            ++evaluations;
        }
        if (std::abs(bigTotal - kDetailBits) >= std::abs(smallTotal - kDetailBits)) {
            total = smallTotal;
        } else {
            smallOffset = bigOffset;
            total = bigTotal;
        }
    }
    for (int i = 0; i < kBins; ++i)
        bits[i] = binBits(scaled[i], savedShift, int16_t(smallOffset));
    if (total > kDetailBits) {
        int used = 0;
        int i = 0;
        while (used < kDetailBits)
            used += bits[i++];
        bits[i - 1] -= used - kDetailBits;
        for (; i < kBins; ++i)
            bits[i] = 0;
    }
}

// The inverse transform as a 128-point DCT-IV, cos(pi / 128 * (t + 1/2) * (k + 1/2)) bin by bin,
// whose points unfold into the 256 samples (the cosines repeat with a sign about the window's
// quarters), and the sine window with the output gain.
struct InverseTransform
{
    float cosines[kBins][kHalf];
    float window[2 * kHalf];

    InverseTransform()
    {
        for (int k = 0; k < kBins; ++k)
            for (int t = 0; t < kHalf; ++t)
                cosines[k][t] = float(std::cos(M_PI / kHalf * (t + 0.5) * (k + 0.5)));
        for (int n = 0; n < 2 * kHalf; ++n)
            window[n] = float(kOutputGain * std::sin(M_PI * (n + 0.5) / (2 * kHalf)));
    }
};

const InverseTransform& inverseTransform()
{
    static const InverseTransform transform;
    return transform;
}

// The forward transform folds the 256 windowed samples into 128 (the cosines repeat with a sign
// about the window's quarters), leaving a 128-point DCT-IV: cos(pi / 128 * (t + 1/2) * (k + 1/2))
// with the output gain, kept point by point with each point's 124 terms side by side.
struct ForwardTransform
{
    double window[2 * kHalf];
    float cosines[kHalf][kBins];

    ForwardTransform()
    {
        for (int n = 0; n < 2 * kHalf; ++n)
            window[n] = std::sin(M_PI * (n + 0.5) / (2 * kHalf));
        for (int t = 0; t < kHalf; ++t)
            for (int k = 0; k < kBins; ++k)
                cosines[t][k] = float(kOutputGain * std::cos(M_PI / kHalf * (t + 0.5) * (k + 0.5)));
    }
};

const ForwardTransform& forwardTransform()
{
    static const ForwardTransform transform;
    return transform;
}

// The transforms run with AVX2 where the processor has it. Race-check builds keep the default
// body only: ThreadSanitizer instruments the clones' resolver, which the loader runs before the
// sanitizer's runtime is up, so every program linking this crashed as it loaded.
#if defined(__SANITIZE_THREAD__)
#define NELLYMOSER_CLONES
#else
#define NELLYMOSER_CLONES __attribute__((target_clones("avx2", "default")))
#endif

// One half's 256 output samples from its 124 coefficients: the 128 points, a run of them at a
// time in registers across the bins, each summing its products in bin order whichever vector
// width runs it (the samples are the same on every processor), then unfolded and windowed.
NELLYMOSER_CLONES void synthesize(const float* coefficients, float* output)
{
    constexpr int kRun = 32;
    const InverseTransform& transform = inverseTransform();
    float points[kHalf];
    for (int from = 0; from < kHalf; from += kRun) {
        float run[kRun] = {};
        for (int bin = 0; bin < kBins; ++bin) {
            const float coefficient = coefficients[bin];
            const float* cosines = transform.cosines[bin] + from;
            for (int t = 0; t < kRun; ++t)
                run[t] += coefficient * cosines[t];
        }
        for (int t = 0; t < kRun; ++t)
            points[from + t] = run[t];
    }
    for (int n = 0; n < kHalf / 2; ++n)
        output[n] = transform.window[n] * points[n + kHalf / 2];
    for (int n = kHalf / 2; n < 3 * kHalf / 2; ++n)
        output[n] = -transform.window[n] * points[3 * kHalf / 2 - 1 - n];
    for (int n = 3 * kHalf / 2; n < 2 * kHalf; ++n)
        output[n] = -transform.window[n] * points[n - 3 * kHalf / 2];
}

// One run of bins' coefficients from the folded points, the run's sums staying in registers
// across the points; each sum adds its terms in point order.
template <int Run>
__attribute__((always_inline)) inline void analyseRun(const float* folded, int from, float* coefficients)
{
    const ForwardTransform& transform = forwardTransform();
    float sums[Run] = {};
    for (int t = 0; t < kHalf; ++t) {
        const float point = folded[t];
        const float* cosines = transform.cosines[t] + from;
        for (int k = 0; k < Run; ++k)
            sums[k] += point * cosines[k];
    }
    for (int k = 0; k < Run; ++k)
        coefficients[from + k] = sums[k];
}

// One half's 124 coefficients from its 256 samples: windowed and folded, then three runs of 32
// bins and one of 28.
NELLYMOSER_CLONES void analyse(const float* samples, float* coefficients)
{
    const ForwardTransform& transform = forwardTransform();
    const auto y = [&](int n) { return transform.window[n] * samples[n]; };
    float folded[kHalf];
    for (int t = 0; t < kHalf / 2; ++t)
        folded[t] = float(-y(3 * kHalf / 2 - 1 - t) - y(3 * kHalf / 2 + t));
    for (int t = kHalf / 2; t < kHalf; ++t)
        folded[t] = float(y(t - kHalf / 2) - y(3 * kHalf / 2 - 1 - t));
    for (int from = 0; from < 96; from += 32)
        analyseRun<32>(folded, from, coefficients);
    analyseRun<28>(folded, 96, coefficients);
}

int check(Handle* handle, Request* request, uint8_t kind)
{
    if (!handle || handle->magic != kMagic)
        return kBadHandle;
    if (handle->kind != kind)
        return kind == kDecoderKind ? kNotDecoder : kNotEncoder;
    if (!request)
        return kNoRequest;
    if (!request->data)
        return kNoData;
    if (!request->samples)
        return kNoSamples;
    if (request->readByte >= request->dataSize)
        return kBadReadByte;
    if (request->writeByte >= request->dataSize)
        return kBadWriteByte;
    if (request->readBit > 7)
        return kBadReadBit;
    if (request->writeBit > 7)
        return kBadWriteBit;
    return kOk;
}

int create(Handle** handle, uint8_t kind)
{
    if (!handle)
        return kNoRequest;
    *handle = new Handle;
    if (!*handle)
        return kNoMemory;
    (*handle)->kind = kind;
    return kOk;
}

int destroy(Handle** handle, uint8_t kind)
{
    if (!handle)
        return kNoRequest;
    if (!*handle || (*handle)->magic != kMagic)
        return kBadHandle;
    if ((*handle)->kind != kind)
        return kNotEncoder;
    (*handle)->magic = 0;
    delete *handle;
    *handle = nullptr;
    return kOk;
}

} // namespace

int createDecoder(Handle** handle) { return create(handle, kDecoderKind); }
int destroyDecoder(Handle** handle) { return destroy(handle, kDecoderKind); }
int createEncoder(Handle** handle) { return create(handle, kEncoderKind); }
int destroyEncoder(Handle** handle) { return destroy(handle, kEncoderKind); }

int decode(Handle* handle, Request* request)
{
    if (const int error = check(handle, request, kDecoderKind))
        return error;
    BitReader reader(*request);
    int energies[kBins];
    float scales[kBins];
    int energy = 0;
    for (int band = 0; band < kBands; ++band) {
        energy = band == 0 ? kInitialEnergy[reader.read(6)] : energy + kEnergyDelta[reader.read(5)];
        const float scale = float(std::exp2(energy * 0.5 / 1024.0));
        for (int bin = kBandEdges[band]; bin < kBandEdges[band + 1]; ++bin) {
            energies[bin] = energy;
            scales[bin] = scale;
        }
    }
    int bits[kBins];
    allocateBits(energies, bits);
    int used = 0;
    for (int bin = 0; bin < kBins; ++bin)
        used += bits[bin];

    for (int half = 0; half < 2; ++half) {
        // One noise sign a call: every uncoded bin of the block takes it.
        const float noise = player::integerNoise(int32_t(player::getTickMs())) < 16385 ? -0.7071f : 0.7071f;
        float coefficients[kBins];
        for (int bin = 0; bin < kBins; ++bin)
            coefficients[bin] = bits[bin] > 0 ? scales[bin] * kDequantisation[(1 << bits[bin]) - 1 + reader.read(bits[bin])]
                                              : scales[bin] * noise;
        float output[2 * kHalf];
        synthesize(coefficients, output);
        for (int rest = kDetailBits - used; rest > 0; rest -= 8)
            reader.read(std::min(rest, 8));
        int16_t* samples = request->samples + half * kHalf;
        for (int n = 0; n < kHalf; ++n) {
            // A corrupt block's scales can overflow: what is not a number plays as silence and is
            // not carried into the next block.
            const float value = handle->overlap[n] + output[n];
            samples[n] = value == value ? int16_t(std::clamp(value, -32768.0f, 32767.0f)) : 0;
            handle->overlap[n] = std::isfinite(output[n + kHalf]) ? output[n + kHalf] : 0.0f;
        }
    }
    request->sampleCount = kBlockSamples;
    return kOk;
}

namespace {

// Writes fields least significant bit first, wrapping at the data size.
class BitWriter
{
public:
    explicit BitWriter(Request& request) : request_(request) {}

    void write(int value, int count)
    {
        for (int put = 0; put < count;) {
            const int take = std::min(count - put, 8 - request_.writeBit);
            uint8_t& byte = request_.data[request_.writeByte];
            const int mask = ((1 << take) - 1) << request_.writeBit;
            byte = uint8_t((byte & ~mask) | (((value >> put) << request_.writeBit) & mask));
            put += take;
            request_.writeBit = uint16_t(request_.writeBit + take);
            if (request_.writeBit == 8) {
                request_.writeBit = 0;
                request_.writeByte = uint16_t((request_.writeByte + 1) % request_.dataSize);
            }
        }
    }

private:
    Request& request_;
};

// The index of the table value nearest to value; the lower one on ties (the table is sorted).
int nearest(const float* table, int count, float value)
{
    // The last entry below the value (0 when none is), found without branches: count is a
    // power of two.
    int below = 0;
    for (int step = count / 2; step > 0; step /= 2)
        below += table[below + step] < value ? step : 0;
    if (below + 1 < count && std::fabs(table[below + 1] - value) < std::fabs(table[below] - value))
        return below + 1;
    return below;
}

template <typename T>
int nearestEnergy(const T* table, int count, int value)
{
    int best = 0;
    for (int i = 1; i < count; ++i) {
        if (std::abs(int(table[i]) - value) < std::abs(int(table[best]) - value))
            best = i;
    }
    return best;
}

} // namespace

int encode(Handle* handle, Request* request)
{
    if (const int error = check(handle, request, kEncoderKind))
        return error;
    // The forward transform of each half over the last 128 samples and these 128, with the
    // decoder's window and output gain: the decode restores the input's level.
    float coefficients[2][kBins];
    for (int half = 0; half < 2; ++half) {
        float window[2 * kHalf];
        const int16_t* samples = request->samples + half * kHalf;
        for (int n = 0; n < kHalf; ++n) {
            window[n] = handle->overlap[n];
            window[kHalf + n] = samples[n];
            handle->overlap[n] = samples[n];
        }
        analyse(window, coefficients[half]);
    }

    BitWriter writer(*request);
    int energies[kBins];
    float scales[kBins];
    int energy = 0;
    for (int band = 0; band < kBands; ++band) {
        double power = 0;
        const int width = kBandEdges[band + 1] - kBandEdges[band];
        for (int bin = kBandEdges[band]; bin < kBandEdges[band + 1]; ++bin)
            power += double(coefficients[0][bin]) * coefficients[0][bin] + double(coefficients[1][bin]) * coefficients[1][bin];
        power /= 2.0 * width;
        const int logEnergy = int(std::floor(std::log(std::max(power, 1.0)) * 1.442695 * 1024 + 0.5));
        if (band == 0) {
            const int code = nearestEnergy(kInitialEnergy, 64, logEnergy);
            writer.write(code, 6);
            energy = kInitialEnergy[code];
        } else {
            const int code = nearestEnergy(kEnergyDelta, 32, logEnergy - energy);
            writer.write(code, 5);
            energy += kEnergyDelta[code];
        }
        const float scale = float(1.0 / std::exp2(energy * 0.5 / 1024.0));
        for (int bin = kBandEdges[band]; bin < kBandEdges[band + 1]; ++bin) {
            energies[bin] = energy;
            scales[bin] = scale;
        }
    }
    int bits[kBins];
    allocateBits(energies, bits);
    int used = 0;
    for (int bin = 0; bin < kBins; ++bin)
        used += bits[bin];
    for (int half = 0; half < 2; ++half) {
        for (int bin = 0; bin < kBins; ++bin) {
            if (bits[bin] > 0) {
                const int size = 1 << bits[bin];
                writer.write(nearest(kDequantisation + size - 1, size, coefficients[half][bin] * scales[bin]), bits[bin]);
            }
        }
        for (int rest = kDetailBits - used; rest > 0; rest -= 8)
            writer.write(0, std::min(rest, 8));
    }
    return kOk;
}

} // namespace Nellymoser

NellymoserDecoder::NellymoserDecoder()
{
    Nellymoser::createDecoder(&handle_);
}

NellymoserDecoder::~NellymoserDecoder()
{
    if (handle_)
        Nellymoser::destroyDecoder(&handle_);
}

void NellymoserDecoder::configure(SoundData*, bool reset, bool)
{
    offset_ = 0;
    readIndex_ = Nellymoser::kBlockSamples;
    if (reset) {
        if (handle_)
            Nellymoser::destroyDecoder(&handle_);
        Nellymoser::createDecoder(&handle_);
    }
}

bool NellymoserDecoder::decodeBlock()
{
    std::memset(buffer_, 0, sizeof buffer_);
    Nellymoser::Request request;
    request.samples = buffer_;
    // The codec only reads through the pointer it is given for decoding.
    request.data = const_cast<uint8_t*>(data_ + offset_);
    request.dataSize = Nellymoser::kBlockBytes;
    return Nellymoser::decode(handle_, &request) == Nellymoser::kOk;
}

int32_t NellymoserDecoder::decode(void* output, int32_t frames, int)
{
    // Without codec memory for its state the packet is dropped.
    if (!handle_)
        return 0;
    auto* out = static_cast<int16_t*>(output);
    int32_t done = 0;
    while (done < frames) {
        if (readIndex_ >= Nellymoser::kBlockSamples) {
            if (!descriptor_ || !data_ || descriptor_->length - offset_ < Nellymoser::kBlockBytes)
                break;
            // Blocks skipped over whole are not decoded.
            if (out || frames - done <= Nellymoser::kBlockSamples)
                decodeBlock();
            offset_ += Nellymoser::kBlockBytes;
            readIndex_ = 0;
        }
        const int32_t count = std::min(frames - done, Nellymoser::kBlockSamples - readIndex_);
        if (out)
            std::memcpy(out + done, buffer_ + readIndex_, size_t(count) * 2);
        readIndex_ += count;
        done += count;
    }
    return done;
}

} // namespace media
