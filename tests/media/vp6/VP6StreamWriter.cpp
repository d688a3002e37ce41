#include "media/vp6/VP6StreamWriter.h"

#include "media/video/vp6/VP6Decoder.h"
#include "media/video/vp6/VP6Tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace media::vp6::testing {

void VP6BoolEncoder::put(int bit, uint32_t split, bool oneShift)
{
    if (bit) {
        low_ += split;
        range_ -= split;
    } else {
        range_ = split;
    }
    int32_t shift = 0;
    if (oneShift)
        shift = 1;
    else
        while ((range_ << shift) < 128)
            ++shift;
    range_ <<= shift;
    count_ += shift;
    if (count_ >= 0) {
        const int32_t offset = shift - count_;
        if ((low_ << (offset - 1)) & 0x80000000u) {
            size_t x = out_.size();
            while (x > 0 && out_[x - 1] == 0xff)
                out_[--x] = 0;
            if (x > 0)
                ++out_[x - 1];
        }
        out_.push_back(uint8_t(low_ >> (24 - offset)));
        low_ <<= offset;
        shift = count_;
        low_ &= 0xffffff;
        count_ -= 8;
    }
    low_ <<= shift;
}

void VP6BoolEncoder::encodeBool(int bit, uint32_t prob)
{
    put(bit, 1 + (((range_ - 1) * prob) >> 8), false);
}

void VP6BoolEncoder::encodeBit(int bit)
{
    put(bit, (range_ + 1) >> 1, true);
}

void VP6BoolEncoder::writeLiteral(uint32_t value, int bits)
{
    while (bits-- > 0)
        encodeBit(int(value >> bits) & 1);
}

void VP6BoolEncoder::writeProbability(uint8_t prob)
{
    writeLiteral(prob == 1 ? 0 : prob >> 1, 7);
}

std::vector<uint8_t> VP6BoolEncoder::finish()
{
    for (int i = 0; i < 32; ++i)
        encodeBool(0, 128);
    return out_;
}

void VP6BitWriter::write(uint32_t value, int bits)
{
    while (bits-- > 0) {
        pending_ = pending_ << 1 | ((value >> bits) & 1);
        if (++used_ == 8) {
            out_.push_back(uint8_t(pending_));
            pending_ = 0;
            used_ = 0;
        }
    }
}

std::vector<uint8_t> VP6BitWriter::finish()
{
    if (used_)
        write(0, 8 - used_);
    out_.insert(out_.end(), 4, 0);
    return out_;
}

namespace {

constexpr uint8_t kLeftOfBlock[6] = {0, 0, 1, 1, 2, 3};

void huffmanCodes(const uint8_t* probs, bool run, uint32_t* codes, uint8_t* lengths)
{
    uint32_t weights[12];
    const int32_t leaves = run ? 9 : 12;
    if (run)
        VP6Decoder::runWeights(probs, weights);
    else
        VP6Decoder::tokenWeights(probs, weights);
    VP6HuffmanTree tree;
    VP6Decoder::buildHuffmanTree(weights, leaves, tree);
    struct Item
    {
        uint32_t entry, code;
        uint8_t length;
    };
    std::vector<Item> stack = {{0, 0, 0}};
    while (!stack.empty()) {
        const Item item = stack.back();
        stack.pop_back();
        for (uint32_t bit = 0; bit < 2; ++bit) {
            const uint32_t f = tree.entries[item.entry + bit];
            const uint32_t code = item.code << 1 | bit;
            if (f & 1) {
                codes[f >> 1] = code;
                lengths[f >> 1] = uint8_t(item.length + 1);
            } else {
                stack.push_back({f, code, uint8_t(item.length + 1)});
            }
        }
    }
}

bool vectorFits(int32_t x, int32_t y, int32_t dx, int32_t dy, int32_t size, int32_t width, int32_t height)
{
    return x + dx >= -376 && x + dx + size < 4 * width + 376 && y + dy >= -184 && y + dy + size < 4 * height + 184;
}

} // namespace

VP6StreamWriter::VP6StreamWriter(const VP6StreamSettings& settings, uint32_t seed) : settings_(settings), random_(seed)
{
    const size_t grid = size_t(settings.mbCols + 6) * size_t(settings.mbRows + 6);
    modes_.assign(grid, 1);
    vectors_.assign(grid * 2, 0);
    aboveY_.resize(size_t(settings.mbCols) * 2);
    aboveU_.resize(size_t(settings.mbCols));
    aboveV_.resize(size_t(settings.mbCols));
}

bool VP6StreamWriter::chance(double p)
{
    return std::uniform_real_distribution<double>(0, 1)(random_) < p;
}

uint8_t VP6StreamWriter::randomProbability()
{
    const uint32_t v = std::uniform_int_distribution<uint32_t>(0, 127)(random_);
    return v ? uint8_t(v << 1) : 1;
}

void VP6StreamWriter::candidates(int32_t row, int32_t column, int32_t reference, int16_t nearest[2], int16_t near[2],
                                 int32_t& index, int32_t& context) const
{
    const int32_t cols = settings_.mbCols + 6;
    nearest[0] = nearest[1] = near[0] = near[1] = 0;
    index = 12;
    int found = 0;
    for (int i = 0; i < 12 && found < 2; ++i) {
        const size_t at = size_t((row + 3 + kNeighbourOffsets[i][0]) * cols + column + 3 + kNeighbourOffsets[i][1]);
        if (kReferenceOfMode[modes_[at]] != reference)
            continue;
        const int16_t* v = &vectors_[2 * at];
        if (!v[0] && !v[1])
            continue;
        if (!found) {
            nearest[0] = v[0];
            nearest[1] = v[1];
            index = i;
            found = 1;
        } else if (v[0] != nearest[0] || v[1] != nearest[1]) {
            near[0] = v[0];
            near[1] = v[1];
            found = 2;
        }
    }
    context = found == 2 ? 0 : found == 0 ? 1 : 2;
}

void VP6StreamWriter::planCoefficients(const VP6FrameChoices& choices, Macroblock& mb, int32_t reference, int32_t column)
{
    const int32_t dcFactor = 4 * kDcQuant[quantiser_], acFactor = 4 * kAcQuant[quantiser_];
    const int32_t dcLimit = std::max(1, std::min(2000, 4000 / dcFactor)), acLimit = std::max(1, std::min(2114, choices.coefficientBudget / acFactor));
    std::geometric_distribution<int32_t> magnitude(0.35);
    for (int32_t b = 0; b < 6; ++b) {
        Block& block = mb.blocks[b];
        Context& left = left_[kLeftOfBlock[b]];
        Context& above = b < 4 ? aboveY_[size_t(2 * column + (b & 1))] : b == 4 ? aboveU_[size_t(column)] : aboveV_[size_t(column)];
        int16_t* last = lastDc_[b < 4 ? 0 : b - 3];
        int32_t predictor;
        if (above.reference == reference)
            predictor = left.reference == reference ? (above.dc + left.dc) / 2 : above.dc;
        else if (left.reference == reference)
            predictor = left.dc;
        else
            predictor = last[reference];
        int32_t dc = predictor;
        if (chance(0.7)) {
            const int32_t spread = std::max(1, dcLimit / 4);
            dc = std::clamp(predictor + std::uniform_int_distribution<int32_t>(-spread, spread)(random_), -dcLimit, dcLimit);
        }
        block.values[0] = int16_t(dc - predictor);
        last[reference] = int16_t(dc);
        above.reference = left.reference = int16_t(reference);
        above.dc = left.dc = int16_t(dc);
        for (int32_t i = 1; i < 64; ++i) {
            if (!chance(choices.coefficientDensity * (i < 10 ? 2.0 : 0.5)))
                continue;
            int32_t v = 1 + magnitude(random_);
            if (acLimit > 35 && chance(0.03))
                v = std::uniform_int_distribution<int32_t>(35, acLimit)(random_);
            v = std::min(v, acLimit);
            block.values[i] = int16_t(chance(0.5) ? -v : v);
        }
        bool emptyAc = true;
        for (int32_t i = 1; i < 64; ++i)
            emptyAc &= block.values[i] == 0;
        block.dcEob = choices.huffman && emptyAc && block.values[0] == 0 && chance(0.3);
    }
}

void VP6StreamWriter::planFrame(const VP6FrameChoices& choices, std::vector<Macroblock>& plan)
{
    const int32_t cols = settings_.mbCols, rows = settings_.mbRows, grid = cols + 6;
    const int32_t width = 16 * cols, height = 16 * rows;
    for (auto* above : {&aboveY_, &aboveU_, &aboveV_})
        std::fill(above->begin(), above->end(), Context());
    for (auto& planeDc : lastDc_)
        planeDc[0] = planeDc[1] = planeDc[2] = 0;
    lastDc_[1][0] = lastDc_[2][0] = 128;
    if (!inter_)
        std::fill(modes_.begin(), modes_.end(), uint8_t(1));
    std::discrete_distribution<int32_t> pickMode(std::begin(choices.modeWeights), std::end(choices.modeWeights));
    const int32_t reach = std::max(1, std::min(255, choices.vectorReach));
    std::uniform_int_distribution<int32_t> delta(-reach, reach);
    int32_t previousType = 0;
    plan.assign(size_t(cols * rows), Macroblock());
    written_.assign(plan.size(), VP6WrittenMacroblock());
    for (int32_t row = 0; row < rows; ++row) {
        for (Context& entry : left_)
            entry = Context();
        for (int32_t column = 0; column < cols; ++column) {
            Macroblock& mb = plan[size_t(row * cols + column)];
            const int32_t x = 64 * column, y = 64 * row;
            if (inter_) {
                int16_t nearest[2], near[2], goldenNearest[2], goldenNear[2];
                int32_t index, goldenIndex, unused;
                candidates(row, column, 1, nearest, near, index, mb.context);
                candidates(row, column, 2, goldenNearest, goldenNear, goldenIndex, unused);
                mb.previousType = previousType;
                int32_t mode = pickMode(random_);
                bool fits = true;
                const auto coded = [&](const int16_t* predictor, int16_t* out) {
                    for (int attempt = 0; attempt < 8; ++attempt) {
                        out[0] = int16_t(predictor[0] + delta(random_));
                        out[1] = int16_t(predictor[1] + delta(random_));
                        if (vectorFits(x, y, out[0], out[1], 64, width, height))
                            return true;
                    }
                    return false;
                };
                const int16_t zero[2] = {0, 0};
                switch (mode) {
                case 2:
                case 6: {
                    const int16_t* predictor = mode == 2 ? (index < 2 ? nearest : zero) : (goldenIndex < 2 ? goldenNearest : zero);
                    mb.predictor[0] = predictor[0];
                    mb.predictor[1] = predictor[1];
                    fits = coded(predictor, mb.vector);
                    break;
                }
                case 3: std::copy(nearest, nearest + 2, mb.vector); break;
                case 4: std::copy(near, near + 2, mb.vector); break;
                case 8: std::copy(goldenNearest, goldenNearest + 2, mb.vector); break;
                case 9: std::copy(goldenNear, goldenNear + 2, mb.vector); break;
                case 7: {
                    const int16_t* predictor = index < 2 ? nearest : zero;
                    mb.blockPredictor[0] = predictor[0];
                    mb.blockPredictor[1] = predictor[1];
                    for (int b = 0; b < 4 && fits; ++b) {
                        mb.blockTypes[b] = std::uniform_int_distribution<int32_t>(0, 3)(random_);
                        int16_t* v = mb.blockVectors[b];
                        const int32_t bx = x + 32 * (b & 1), by = y + 32 * (b >> 1);
                        if (mb.blockTypes[b] == 1) {
                            v[0] = int16_t(predictor[0] + delta(random_));
                            v[1] = int16_t(predictor[1] + delta(random_));
                        } else if (mb.blockTypes[b] >= 2) {
                            std::copy(mb.blockTypes[b] == 2 ? nearest : near, (mb.blockTypes[b] == 2 ? nearest : near) + 2, v);
                        }
                        fits = vectorFits(bx, by, v[0], v[1], 32, width, height);
                    }
                    std::copy(mb.blockVectors[3], mb.blockVectors[3] + 2, mb.vector);
                    break;
                }
                default: break;
                }
                if (mode != 7)
                    fits = fits && vectorFits(x, y, mb.vector[0], mb.vector[1], 64, width, height);
                if (!fits) {
                    mode = 0;
                    mb.vector[0] = mb.vector[1] = 0;
                }
                mb.mode = mode;
                previousType = mode;
            }
            const size_t at = size_t((row + 3) * grid + column + 3);
            modes_[at] = uint8_t(mb.mode);
            vectors_[2 * at] = mb.vector[0];
            vectors_[2 * at + 1] = mb.vector[1];
            written_[size_t(row * cols + column)] = {mb.mode, {mb.vector[0], mb.vector[1]}};
            planCoefficients(choices, mb, kReferenceOfMode[mb.mode], column);
        }
    }
}

void VP6StreamWriter::writeModelUpdates(VP6BoolEncoder& e, const VP6FrameChoices& choices)
{
    const bool key = !inter_;
    uint8_t defaultProb[11];
    std::memset(defaultProb, 128, sizeof defaultProb);
    const auto update = [&](uint8_t updateProb, uint8_t& entry, uint8_t* fallback) {
        const bool changed = chance(choices.modelUpdates);
        e.encodeBool(changed, updateProb);
        if (changed) {
            entry = randomProbability();
            e.writeProbability(entry);
            if (fallback)
                *fallback = entry;
        } else if (key && fallback) {
            entry = *fallback;
        }
    };
    for (int plane = 0; plane < 2; ++plane)
        for (int node = 0; node < 11; ++node)
            update(kDcUpdateProbs[plane][node], dcProbs_[plane][node], &defaultProb[node]);
    if (key)
        std::memcpy(runProbs_, kDefaultRunProbs, sizeof runProbs_);
    e.encodeBool(choices.scanUpdate, 128);
    if (choices.scanUpdate) {
        for (int position = 1; position < 64; ++position) {
            const bool changed = chance(0.2);
            e.encodeBool(changed, kScanUpdateProbs[position]);
            if (changed)
                e.writeLiteral(std::uniform_int_distribution<uint32_t>(0, 15)(random_), 4);
        }
    }
    for (int plane = 0; plane < 2; ++plane)
        for (int node = 0; node < 14; ++node)
            update(kRunUpdateProbs[plane][node], runProbs_[plane][node], nullptr);
    for (int context = 0; context < 3; ++context)
        for (int plane = 0; plane < 2; ++plane)
            for (int band = 0; band < 6; ++band)
                for (int node = 0; node < 11; ++node)
                    update(kAcUpdateProbs[context][plane][band][node], acProbs_[plane][context][band][node], &defaultProb[node]);
    for (int plane = 0; plane < 2; ++plane)
        for (int context = 0; context < 3; ++context)
            for (int node = 0; node < 5; ++node) {
                const int32_t v = kDcContextWeights[context][node][1] +
                                  ((kDcContextWeights[context][node][0] * dcProbs_[plane][node] + 128) >> 8);
                dcContextProbs_[plane][context][node] = uint8_t(std::clamp(v, 1, 255));
            }
    if (choices.huffman) {
        for (int plane = 0; plane < 2; ++plane) {
            huffmanCodes(dcProbs_[plane], false, dcCodes_[plane], dcCodeLengths_[plane]);
            huffmanCodes(runProbs_[plane], true, runCodes_[plane], runCodeLengths_[plane]);
            for (int context = 0; context < 3; ++context)
                for (int band = 0; band < 6; ++band)
                    huffmanCodes(acProbs_[plane][context][band], false, codes_[plane][context][band],
                                 codeLengths_[plane][context][band]);
        }
    }
}

void VP6StreamWriter::writeVector(VP6BoolEncoder& e, const int16_t predictor[2], const int16_t vector[2])
{
    for (int c = 0; c < 2; ++c) {
        const uint8_t* p = vectorProbs_[c];
        const int32_t d = vector[c] - predictor[c];
        const int32_t m = std::abs(d);
        if (m >= 8) {
            e.encodeBool(1, p[0]);
            for (int bit : {0, 1, 2, 7, 6, 5, 4})
                e.encodeBool((m >> bit) & 1, p[9 + bit]);
            if (m & 0xf0)
                e.encodeBool((m >> 3) & 1, p[9 + 3]);
        } else {
            e.encodeBool(0, p[0]);
            const uint8_t* t = p + 2;
            e.encodeBool(m >= 4, t[0]);
            if (m < 4) {
                e.encodeBool(m >= 2, t[1]);
                e.encodeBool(m & 1, m < 2 ? t[2] : t[3]);
            } else {
                e.encodeBool(m >= 6, t[4]);
                e.encodeBool(m & 1, m < 6 ? t[5] : t[6]);
            }
        }
        if (m)
            e.encodeBool(d < 0, p[1]);
    }
}

void VP6StreamWriter::writeModes(VP6BoolEncoder& e, const Macroblock& mb)
{
    const int32_t mode = mb.mode;
    if (mode == mb.previousType) {
        e.encodeBool(1, stayProb_[mb.context][mb.previousType]);
    } else {
        e.encodeBool(0, stayProb_[mb.context][mb.previousType]);
        const uint8_t* p = treeProbs_[mb.context][mb.previousType];
        const bool high = mode == 1 || mode >= 5;
        e.encodeBool(high, p[0]);
        if (!high) {
            const bool nearModes = mode == 3 || mode == 4;
            e.encodeBool(nearModes, p[1]);
            e.encodeBool(mode == 2 || mode == 4, nearModes ? p[4] : p[3]);
        } else if (mode == 1 || mode == 7) {
            e.encodeBool(0, p[2]);
            e.encodeBool(mode == 7, p[5]);
        } else {
            e.encodeBool(1, p[2]);
            const bool golden89 = mode >= 8;
            e.encodeBool(golden89, p[6]);
            e.encodeBool(mode == 6 || mode == 9, golden89 ? p[8] : p[7]);
        }
    }
    if (mode == 2 || mode == 6) {
        writeVector(e, mb.predictor, mb.vector);
    } else if (mode == 7) {
        for (int32_t type : mb.blockTypes)
            e.writeLiteral(uint32_t(type), 2);
        for (int b = 0; b < 4; ++b)
            if (mb.blockTypes[b] == 1)
                writeVector(e, mb.blockPredictor, mb.blockVectors[b]);
    }
}

void VP6StreamWriter::writeMagnitude(VP6BoolEncoder& e, int32_t m, const uint8_t* low, const uint8_t* high)
{
    e.encodeBool(m > 1, low[2]);
    if (m == 1)
        return;
    e.encodeBool(m > 4, low[3]);
    if (m <= 4) {
        e.encodeBool(m > 2, low[4]);
        if (m > 2)
            e.encodeBool(m == 4, high[5]);
        return;
    }
    int32_t category = 5;
    while (kTokenBase[5 + category] > m)
        --category;
    if (category < 2) {
        e.encodeBool(0, high[6]);
        e.encodeBool(category == 1, high[7]);
    } else {
        e.encodeBool(1, high[6]);
        e.encodeBool(category >= 4, high[8]);
        e.encodeBool(category & 1, category >= 4 ? high[10] : high[9]);
    }
    const int32_t extra = m - kTokenBase[5 + category];
    for (int i = 0; i < kCategoryBits[category]; ++i)
        e.encodeBool((extra >> (kCategoryBits[category] - 1 - i)) & 1, kCategoryProbs[category][i]);
}

void VP6StreamWriter::writeRun(VP6BoolEncoder& e, int32_t run, const uint8_t* r)
{
    e.encodeBool(run > 4, r[0]);
    if (run <= 4) {
        e.encodeBool(run > 2, r[1]);
        e.encodeBool(run == 2 || run == 4, run <= 2 ? r[2] : r[3]);
        return;
    }
    e.encodeBool(run > 8, r[4]);
    if (run <= 8) {
        e.encodeBool(run > 6, r[5]);
        e.encodeBool(run == 6 || run == 8, run <= 6 ? r[6] : r[7]);
        return;
    }
    for (int i = 0; i < 6; ++i)
        e.encodeBool(((run - 9) >> i) & 1, r[8 + i]);
}

void VP6StreamWriter::writeTokensBool(VP6BoolEncoder& e, const Macroblock& mb)
{
    for (int32_t b = 0; b < 6; ++b) {
        const int32_t plane = b < 4 ? 0 : 1;
        const int16_t* v = mb.blocks[b].values;
        uint8_t& left = flagLeft_[kLeftOfBlock[b]];
        uint8_t& above = flagAbove_[size_t(b < 4 ? 2 * currentColumn_ + (b & 1) : b == 4 ? 2 * settings_.mbCols + currentColumn_
                                                                                          : 3 * settings_.mbCols + currentColumn_)];
        const uint8_t* contextProbs = dcContextProbs_[plane][left + above];
        int32_t kind = 0;
        e.encodeBool(v[0] != 0, contextProbs[0]);
        left = above = v[0] != 0;
        if (v[0]) {
            const int32_t m = std::abs(v[0]);
            writeMagnitude(e, m, contextProbs, dcProbs_[plane]);
            e.encodeBit(v[0] < 0);
            kind = m == 1 ? 1 : 2;
        }
        int32_t last = 0;
        for (int32_t i = 1; i < 64; ++i)
            if (v[i])
                last = i;
        int32_t i = 1;
        while (i < 64) {
            const uint8_t* q = acProbs_[plane][kind][kBoolBandOfIndex[i]];
            const bool nodes = i == 1 || kind != 0;
            if (i > last) {
                e.encodeBool(0, q[0]);
                e.encodeBool(0, q[1]);
                break;
            }
            if (!v[i]) {
                int32_t run = 0;
                while (!v[i + run])
                    ++run;
                e.encodeBool(0, q[0]);
                e.encodeBool(1, q[1]);
                writeRun(e, run, runProbs_[i >= 6 ? 1 : 0]);
                i += run;
                kind = 0;
                continue;
            }
            if (nodes)
                e.encodeBool(1, q[0]);
            const int32_t m = std::abs(v[i]);
            writeMagnitude(e, m, q, q);
            e.encodeBit(v[i] < 0);
            kind = m == 1 ? 1 : 2;
            ++i;
        }
    }
}

void VP6StreamWriter::writeTokensHuffman(VP6BitWriter& w, const std::vector<Macroblock>& plan, size_t index)
{
    constexpr int32_t kEndOfBlock = 11;
    const auto blockCount = [&](int32_t count) {
        if (count <= 2) {
            w.write(uint32_t(count - 1), 2);
        } else if (count <= 6) {
            w.write(2, 2);
            w.write(uint32_t(count - 3), 2);
        } else if (count <= 10) {
            w.write(6, 3);
            w.write(uint32_t(count - 7), 2);
        } else {
            w.write(7, 3);
            w.write(uint32_t(count - 11), 6);
        }
    };
    // Blocks of the plane kind after block b of macroblock index, in decoding order.
    const auto following = [&](int32_t b, const auto& take) {
        const int32_t first = b < 4 ? 0 : 4, last = b < 4 ? 3 : 5;
        int32_t nb = b + 1;
        for (size_t m = index; m < plan.size(); ++m, nb = first)
            for (; nb <= last; ++nb)
                if (!take(plan[m].blocks[nb]))
                    return;
    };
    const auto value = [&](const uint32_t* codes, const uint8_t* lengths, int32_t v) {
        const int32_t m = std::abs(v);
        int32_t leaf = m <= 4 ? m : 5;
        while (leaf < 10 && kTokenBase[leaf + 1] <= m)
            ++leaf;
        w.write(codes[leaf], lengths[leaf]);
        if (leaf >= 5)
            w.write(uint32_t(m - kTokenBase[leaf]), kCategoryBits[leaf - 5]);
        w.write(v < 0, 1);
        return m == 1 ? 1 : 2;
    };
    const Macroblock& mb = plan[index];
    for (int32_t b = 0; b < 6; ++b) {
        const int32_t plane = b < 4 ? 0 : 1;
        const Block& block = mb.blocks[b];
        const int16_t* v = block.values;
        int32_t kind = 0;
        if (dcZeroRun_[plane] > 0) {
            --dcZeroRun_[plane];
        } else if (block.dcEob) {
            w.write(dcCodes_[plane][kEndOfBlock], dcCodeLengths_[plane][kEndOfBlock]);
            continue;
        } else if (!v[0]) {
            w.write(dcCodes_[plane][0], dcCodeLengths_[plane][0]);
            int32_t count = 1;
            following(b, [&](const Block& next) {
                if (count == 74 || next.values[0] || next.dcEob)
                    return false;
                ++count;
                return true;
            });
            blockCount(count);
            dcZeroRun_[plane] = count - 1;
        } else {
            kind = value(dcCodes_[plane], dcCodeLengths_[plane], v[0]);
        }
        if (eobRun_[plane] > 0) {
            --eobRun_[plane];
            continue;
        }
        int32_t last = 0;
        for (int32_t i = 1; i < 64; ++i)
            if (v[i])
                last = i;
        int32_t i = 1;
        while (i < 64) {
            const int32_t band = kHuffmanBandOfIndex[i];
            const uint32_t* codes = codes_[plane][kind][band];
            const uint8_t* lengths = codeLengths_[plane][kind][band];
            if (i > last) {
                w.write(codes[kEndOfBlock], lengths[kEndOfBlock]);
                if (i == 1) {
                    int32_t count = 1;
                    following(b, [&](const Block& next) {
                        if (next.dcEob)
                            return true;
                        bool empty = true;
                        for (int32_t k = 1; k < 64; ++k)
                            empty &= next.values[k] == 0;
                        if (count == 74 || !empty)
                            return false;
                        ++count;
                        return true;
                    });
                    blockCount(count);
                    eobRun_[plane] = count - 1;
                }
                break;
            }
            if (!v[i]) {
                int32_t run = 0;
                while (!v[i + run])
                    ++run;
                w.write(codes[0], lengths[0]);
                const int32_t table = i >= 6 ? 1 : 0;
                if (run <= 8) {
                    w.write(runCodes_[table][run - 1], runCodeLengths_[table][run - 1]);
                } else {
                    w.write(runCodes_[table][8], runCodeLengths_[table][8]);
                    w.write(uint32_t(run - 9), 6);
                }
                i += run;
                kind = 0;
                continue;
            }
            kind = value(codes, lengths, v[i]);
            ++i;
        }
    }
}

std::vector<uint8_t> VP6StreamWriter::writeFrame(const VP6FrameChoices& choices)
{
    inter_ = !choices.key;
    quantiser_ = choices.quantiser;
    const bool partition = choices.separatedTokens || !settings_.filterHeader;
    const bool huffman = choices.huffman && partition;
    VP6FrameChoices effective = choices;
    effective.huffman = huffman;
    if (!inter_) {
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 10; ++k) {
                stayCount_[c][k] = kDefaultTypeCounts[c][k][0];
                switchCount_[c][k] = kDefaultTypeCounts[c][k][1];
            }
        std::memcpy(vectorProbs_, kDefaultVectorProbs, sizeof vectorProbs_);
    }
    VP6BoolEncoder e;
    if (!inter_) {
        e.writeLiteral(uint32_t(settings_.mbRows), 8);
        e.writeLiteral(uint32_t(settings_.mbCols), 8);
        e.writeLiteral(uint32_t(settings_.mbRows), 8);
        e.writeLiteral(uint32_t(settings_.mbCols), 8);
        e.writeLiteral(0, 2);
    } else {
        e.encodeBool(choices.goldenRefresh, 128);
    }
    const auto filterFields = [&](bool shifted) {
        e.encodeBool(choices.filterMode == 2, 128);
        if (choices.filterMode == 2) {
            e.writeLiteral(uint32_t(choices.thresholdBits), 5);
            e.writeLiteral(uint32_t(choices.maxVectorCode), 3);
            filterMode_ = 2;
            varianceThreshold_ = choices.thresholdBits << (shifted ? 5 : 0);
            maxVectorCode_ = choices.maxVectorCode;
        } else {
            e.encodeBool(choices.filterMode == 1, 128);
            filterMode_ = choices.filterMode;
        }
        if (settings_.subVersion >= 8)
            e.writeLiteral(uint32_t(choices.filterSelection), 4);
    };
    if (settings_.filterHeader) {
        if (!inter_) {
            filterFields(settings_.subVersion < 8);
        } else {
            e.encodeBool(choices.referenceFilter != 0, 128);
            if (choices.referenceFilter)
                e.encodeBool(choices.referenceFilter == 3, 128);
            if (settings_.subVersion >= 8) {
                e.encodeBool(choices.writeFilter, 128);
                if (choices.writeFilter)
                    filterFields(false);
            }
        }
    }
    e.encodeBool(huffman, 128);
    if (inter_) {
        for (int c = 0; c < 3; ++c) {
            const bool preset = chance(choices.modelUpdates);
            e.encodeBool(preset, 174);
            if (preset) {
                const uint32_t number = std::uniform_int_distribution<uint32_t>(0, 15)(random_);
                e.writeLiteral(number, 4);
                for (int k = 0; k < 10; ++k) {
                    stayCount_[c][k] = kPresetTypeCounts[c][number][k][0];
                    switchCount_[c][k] = kPresetTypeCounts[c][number][k][1];
                }
            }
            const bool deltas = chance(choices.modelUpdates);
            e.encodeBool(deltas, 254);
            if (deltas) {
                for (int k = 0; k < 10; ++k)
                    for (uint8_t* count : {&stayCount_[c][k], &switchCount_[c][k]}) {
                        static constexpr int32_t kSizes[] = {0, 4, 8, 12, 16, 20, 24, 4 * 37};
                        const int32_t pick = std::uniform_int_distribution<int32_t>(0, 7)(random_);
                        int32_t size = kSizes[pick];
                        const bool negative = chance(0.5);
                        // ffmpeg wraps counts where the decoder clamps them: the streams stay in range.
                        const int32_t updated = int32_t(*count) + (negative ? -size : size);
                        if (updated < 0 || updated > 255)
                            size = 0;
                        e.encodeBool(size != 0, 205);
                        if (size) {
                            e.encodeBit(negative);
                            if (size == 8 || (size == 4 && pick == 1)) {
                                e.encodeBool(0, 171);
                                e.encodeBool(size == 4, 83);
                            } else {
                                e.encodeBool(1, 171);
                                e.encodeBool(pick == 7, 199);
                                if (pick == 7) {
                                    e.writeLiteral(37, 7);
                                } else {
                                    e.encodeBool(size == 12, 140);
                                    if (size != 12) {
                                        e.encodeBool(size == 16, 125);
                                        if (size != 16)
                                            e.encodeBool(size == 20, 104);
                                    }
                                }
                            }
                        }
                        *count = uint8_t(int32_t(*count) + (negative ? -size : size));
                    }
            }
            VP6Decoder::typeProbabilities(stayCount_[c], switchCount_[c], stayProb_[c], treeProbs_[c]);
        }
        for (const auto& group : {std::pair {0, 2}, std::pair {2, 7}, std::pair {9, 8}})
            for (int c = 0; c < 2; ++c)
                for (int i = group.first; i < group.first + group.second; ++i) {
                    const bool changed = chance(choices.modelUpdates);
                    e.encodeBool(changed, kVectorUpdateProbs[c][i]);
                    if (changed) {
                        vectorProbs_[c][i] = randomProbability();
                        e.writeProbability(vectorProbs_[c][i]);
                    }
                }
    }
    writeModelUpdates(e, effective);
    std::vector<Macroblock> plan;
    planFrame(effective, plan);
    VP6BoolEncoder tokens;
    VP6BitWriter bits;
    flagAbove_.assign(size_t(settings_.mbCols) * 4, 0);
    dcZeroRun_[0] = dcZeroRun_[1] = eobRun_[0] = eobRun_[1] = 0;
    for (size_t m = 0; m < plan.size(); ++m) {
        currentColumn_ = int32_t(m % size_t(settings_.mbCols));
        if (currentColumn_ == 0)
            std::memset(flagLeft_, 0, sizeof flagLeft_);
        if (inter_)
            writeModes(e, plan[m]);
        if (huffman)
            writeTokensHuffman(bits, plan, m);
        else
            writeTokensBool(partition ? tokens : e, plan[m]);
    }
    std::vector<uint8_t> frame;
    frame.push_back(uint8_t((inter_ ? 0x80 : 0) | quantiser_ << 1 | (choices.separatedTokens ? 1 : 0)));
    if (!inter_)
        frame.push_back(uint8_t(settings_.subVersion << 3 | settings_.filterHeader << 1));
    const size_t offsetAt = frame.size();
    if (partition)
        frame.insert(frame.end(), 2, 0);
    const std::vector<uint8_t> body = e.finish();
    frame.insert(frame.end(), body.begin(), body.end());
    if (partition) {
        const size_t offset = frame.size();
        frame[offsetAt] = uint8_t(offset >> 8);
        frame[offsetAt + 1] = uint8_t(offset);
        const std::vector<uint8_t> rest = huffman ? bits.finish() : tokens.finish();
        frame.insert(frame.end(), rest.begin(), rest.end());
    }
    return frame;
}

bool writeFlv(const std::string& path, const std::vector<std::vector<uint8_t>>& frames, int32_t codec, uint8_t crop)
{
    const std::string packets = path + ".packets";
    FILE* file = std::fopen(packets.c_str(), "wb");
    if (!file)
        return false;
    for (const std::vector<uint8_t>& frame : frames) {
        const uint8_t length[4] = {uint8_t(frame.size() >> 24), uint8_t(frame.size() >> 16), uint8_t(frame.size() >> 8),
                                   uint8_t(frame.size())};
        std::fwrite(length, 1, 4, file);
        std::fwrite(frame.data(), 1, frame.size(), file);
    }
    std::fclose(file);
    const std::string command = std::string(PYTHON3) + " " + VP6_FLV_WRAP + " '" + packets + "' '" + path + "' " +
                                std::to_string(codec) + " " + std::to_string(crop);
    const int status = std::system(command.c_str());
    ::unlink(packets.c_str());
    return status == 0;
}

} // namespace media::vp6::testing
