#include "media/video/vp6/VP6Decoder.h"
#include "media/video/vp6/VP6Tables.h"

#include <cstring>

namespace media::vp6 {

namespace {

constexpr uint8_t kLeftOfBlock[6] = {0, 0, 1, 1, 2, 3};

// The magnitude below node 2 of the token tree; p holds the node probabilities by node number.
template <typename Coder>
int32_t tokenMagnitude(Coder& coder, const uint8_t* low, const uint8_t* high)
{
    if (!coder.decodeBool(low[2]))
        return 1;
    if (!coder.decodeBool(low[3])) {
        if (!coder.decodeBool(low[4]))
            return 2;
        return coder.decodeBool(high[5]) ? 4 : 3;
    }
    int32_t category;
    if (!coder.decodeBool(high[6]))
        category = coder.decodeBool(high[7]) ? 1 : 0;
    else if (!coder.decodeBool(high[8]))
        category = coder.decodeBool(high[9]) ? 3 : 2;
    else
        category = coder.decodeBool(high[10]) ? 5 : 4;
    int32_t value = kTokenBase[5 + category];
    const int32_t bits = kCategoryBits[category];
    int32_t extra = 0;
    for (int32_t i = 0; i < bits; ++i)
        extra = extra << 1 | coder.decodeBool(kCategoryProbs[category][i]);
    return value + extra;
}

template <typename Coder>
int32_t zeroRun(Coder& coder, const uint8_t* r)
{
    if (!coder.decodeBool(r[0])) {
        if (!coder.decodeBool(r[1]))
            return coder.decodeBool(r[2]) ? 2 : 1;
        return coder.decodeBool(r[3]) ? 4 : 3;
    }
    if (!coder.decodeBool(r[4])) {
        if (!coder.decodeBool(r[5]))
            return coder.decodeBool(r[6]) ? 6 : 5;
        return coder.decodeBool(r[7]) ? 8 : 7;
    }
    int32_t run = 9;
    for (int i = 0; i < 6; ++i)
        run += coder.decodeBool(r[8 + i]) << i;
    return run;
}

} // namespace

void VP6Decoder::decodeTokensBool(VP6BoolDecoder& shared)
{
    VP6BoolDecoder coder = shared;
    for (int32_t b = 0; b < 6; ++b) {
        const int32_t plane = b < 4 ? 0 : 1;
        VP6Block& block = blocks[b];
        VP6BlockContext& left = left_[kLeftOfBlock[b]];
        VP6BlockContext& above = aboveOf(b);
        int16_t* coefficients = block.coefficients;
        const uint8_t* contextProbs = dcContextProbs[plane][left.dcNonZero + above.dcNonZero];
        int32_t kind;
        if (!coder.decodeBool(contextProbs[0])) {
            left.dcNonZero = above.dcNonZero = 0;
            kind = 0;
        } else {
            left.dcNonZero = above.dcNonZero = 1;
            const int32_t magnitude = tokenMagnitude(coder, contextProbs, dcProbs[plane]);
            coefficients[0] = int16_t(coder.decodeBit() ? -magnitude : magnitude);
            kind = magnitude == 1 ? 1 : 2;
        }
        int32_t i = 1, ended = 63;
        for (;;) {
            const uint8_t* q = acProbs[plane][kind][acBandOfIndex[i]];
            if (i == 1 || kind != 0) {
                if (!coder.decodeBool(q[0])) {
                    if (!coder.decodeBool(q[1])) {
                        ended = i;
                        break;
                    }
                    i += zeroRun(coder, runProbs[i >= 6 ? 1 : 0]);
                    kind = 0;
                    if (i >= 64) {
                        ended = 63;
                        break;
                    }
                    continue;
                }
            }
            const int32_t magnitude = tokenMagnitude(coder, q, q);
            coefficients[scanOrder[i]] = int16_t(coder.decodeBit() ? -magnitude : magnitude);
            kind = magnitude == 1 ? 1 : 2;
            if (++i == 64) {
                ended = 63;
                break;
            }
        }
        block.selector = selectorByIndex[ended];
    }
    shared = coder;
}

void VP6Decoder::tokenWeights(const uint8_t* p, uint32_t* w)
{
    const auto m = [](uint32_t a, uint32_t b) { return (a * b) >> 8; };
    w[11] = m(p[1], p[0]);
    w[0] = m(255 - p[1], p[0]);
    w[1] = m(255 - p[0], p[2]);
    uint32_t t = m(255 - p[2], 255 - p[0]);
    uint32_t u = m(t, p[3]);
    w[2] = m(u, p[4]);
    u = m(u, 255 - p[4]);
    w[3] = m(u, p[5]);
    w[4] = m(u, 255 - p[5]);
    t = m(t, 255 - p[3]);
    const uint32_t d = m(t, p[6]);
    w[5] = m(d, p[7]);
    w[6] = m(d, 255 - p[7]);
    t = m(t, 255 - p[6]);
    const uint32_t e = m(t, p[8]);
    w[7] = m(e, p[9]);
    w[8] = m(e, 255 - p[9]);
    t = m(t, 255 - p[8]);
    w[9] = m(t, p[10]);
    w[10] = m(t, 255 - p[10]);
}

void VP6Decoder::runWeights(const uint8_t* r, uint32_t* w)
{
    const auto m = [](uint32_t a, uint32_t b) { return (a * b) >> 8; };
    const uint32_t a = m(r[1], r[0]);
    w[0] = m(a, r[2]);
    w[1] = m(255 - r[2], a);
    const uint32_t b = m(255 - r[1], r[0]);
    w[2] = m(b, r[3]);
    w[3] = m(b, 255 - r[3]);
    const uint32_t g = m(255 - r[0], r[4]);
    const uint32_t c = m(g, r[5]);
    w[4] = m(c, r[6]);
    w[5] = m(c, 255 - r[6]);
    const uint32_t d = m(g, 255 - r[5]);
    w[6] = m(d, r[7]);
    w[7] = m(d, 255 - r[7]);
    w[8] = m(255 - r[4], 255 - r[0]);
}

void VP6Decoder::buildHuffmanTree(const uint32_t* weights, int32_t leaves, VP6HuffmanTree& tree)
{
    struct Node
    {
        uint32_t weight;
        uint16_t code;
    };
    Node list[12];
    int32_t size = 0;
    const auto insert = [&](Node node) {
        int32_t at = 0;
        while (at < size && list[at].weight < node.weight)
            ++at;
        std::memmove(list + at + 1, list + at, size_t(size - at) * sizeof(Node));
        list[at] = node;
        ++size;
    };
    for (int32_t leaf = 0; leaf < leaves; ++leaf) {
        tree.weights[leaf] = weights[leaf] ? weights[leaf] : 1;
        insert({tree.weights[leaf], uint16_t(2 * leaf + 1)});
    }
    for (int32_t k = leaves - 2; k >= 0; --k) {
        const Node a = list[0], b = list[1];
        tree.entries[2 * k] = a.code;
        tree.entries[2 * k + 1] = b.code;
        size -= 2;
        std::memmove(list, list + 2, size_t(size) * sizeof(Node));
        insert({a.weight + b.weight, uint16_t(2 * k)});
    }
    // The fast table, depth first from the root: a leaf within kFastBits fills every entry its
    // code begins; a node kFastBits deep fills its own.
    constexpr int32_t kBits = VP6HuffmanTree::kFastBits;
    struct Pending
    {
        uint16_t node;
        int32_t depth;
        uint32_t code;
    };
    Pending stack[kBits * 2 + 2];
    int32_t pending = 0;
    stack[pending++] = {0, 0, 0};
    while (pending > 0) {
        const Pending at = stack[--pending];
        for (uint32_t bit = 0; bit < 2; ++bit) {
            const uint16_t child = tree.entries[at.node + bit];
            const int32_t depth = at.depth + 1;
            const uint32_t code = at.code << 1 | bit;
            if (child & 1) {
                const uint32_t first = code << (kBits - depth), span = 1u << (kBits - depth);
                for (uint32_t i = 0; i < span; ++i)
                    tree.fast[first + i] = uint16_t(VP6HuffmanTree::kFastLeaf | depth << 8 | child >> 1);
            } else if (depth == kBits) {
                tree.fast[code] = child;
            } else {
                stack[pending++] = {child, depth, code};
            }
        }
    }
}

void VP6Decoder::buildHuffmanTrees()
{
    uint32_t w[12];
    for (int plane = 0; plane < 2; ++plane) {
        tokenWeights(dcProbs[plane], w);
        buildHuffmanTree(w, 12, dcTrees[plane]);
        runWeights(runProbs[plane], w);
        buildHuffmanTree(w, 9, runTrees[plane]);
        for (int context = 0; context < 3; ++context)
            for (int band = 0; band < 6; ++band) {
                tokenWeights(acProbs[plane][context][band], w);
                buildHuffmanTree(w, 12, acTrees[context][plane][band]);
            }
    }
    dcZeroRun[0] = dcZeroRun[1] = 0;
    eobRun[0] = eobRun[1] = 0;
}

int32_t VP6Decoder::readHuffman(const VP6HuffmanTree& tree)
{
    uint32_t f = tree.fast[huffman.peekBits(VP6HuffmanTree::kFastBits)];
    if (f & VP6HuffmanTree::kFastLeaf) {
        huffman.skipBits(int32_t(f >> 8) & 15);
        return int32_t(f & 0xff);
    }
    huffman.skipBits(VP6HuffmanTree::kFastBits);
    do
        f = tree.entries[f + huffman.readBit()];
    while (!(f & 1));
    return int32_t(f >> 1);
}

int32_t VP6Decoder::readBlockCount()
{
    const uint32_t v = huffman.readBits(2);
    if (v < 2)
        return int32_t(v) + 1;
    if (v == 2)
        return 3 + int32_t(huffman.readBits(2));
    if (!huffman.readBit())
        return 7 + int32_t(huffman.readBits(2));
    return 11 + int32_t(huffman.readBits(6));
}

void VP6Decoder::decodeTokensHuffman()
{
    constexpr int32_t kEndOfBlock = 11;
    for (int32_t b = 0; b < 6; ++b) {
        const int32_t plane = b < 4 ? 0 : 1;
        VP6Block& block = blocks[b];
        int16_t* coefficients = block.coefficients;
        const auto readValue = [&](int32_t leaf) {
            int32_t value = kTokenBase[leaf];
            if (leaf >= 5)
                value += int32_t(huffman.readBits(kCategoryBits[leaf - 5]));
            return huffman.readBit() ? -value : value;
        };
        int32_t kind = 0, ended = 63;
        bool skipAc = false;
        if (dcZeroRun[plane] > 0) {
            --dcZeroRun[plane];
        } else {
            const int32_t leaf = readHuffman(dcTrees[plane]);
            if (leaf == kEndOfBlock) {
                ended = 0;
                skipAc = true;
            } else if (leaf == 0) {
                dcZeroRun[plane] = readBlockCount() - 1;
            } else {
                const int32_t value = readValue(leaf);
                coefficients[0] = int16_t(value);
                kind = value == 1 || value == -1 ? 1 : 2;
            }
        }
        if (!skipAc) {
            if (eobRun[plane] > 0) {
                --eobRun[plane];
                ended = 1;
            } else {
                int32_t i = 1;
                for (;;) {
                    const int32_t leaf = readHuffman(acTrees[kind][plane][acBandOfIndex[i]]);
                    if (leaf == kEndOfBlock) {
                        if (i == 1)
                            eobRun[plane] = readBlockCount() - 1;
                        ended = i;
                        break;
                    }
                    if (leaf == 0) {
                        const int32_t runLeaf = readHuffman(runTrees[i >= 6 ? 1 : 0]);
                        i += runLeaf < 8 ? runLeaf + 1 : 9 + int32_t(huffman.readBits(6));
                        kind = 0;
                        if (i >= 64) {
                            ended = 63;
                            break;
                        }
                        continue;
                    }
                    const int32_t value = readValue(leaf);
                    coefficients[scanOrder[i]] = int16_t(value);
                    kind = value == 1 || value == -1 ? 1 : 2;
                    if (++i == 64) {
                        ended = 63;
                        break;
                    }
                }
            }
        }
        block.selector = selectorByIndex[ended];
    }
}

} // namespace media::vp6
