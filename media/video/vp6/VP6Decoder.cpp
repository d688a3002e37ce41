#include "media/video/vp6/VP6Decoder.h"

#include "media/video/vp6/VP6Tables.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace media::vp6 {

namespace {

void* alignedZeroed(size_t size)
{
    const size_t rounded = (size + 31) & ~size_t(31);
    void* memory = std::aligned_alloc(32, rounded ? rounded : 32);
    if (memory)
        std::memset(memory, 0, rounded ? rounded : 32);
    return memory;
}

} // namespace

int32_t VP6FrameBuffer::allocate(int32_t width, int32_t height, int32_t borderPixels, bool lumaOnly)
{
    release();
    border = borderPixels;
    yWidth = width;
    yHeight = height;
    yStride = (width + 2 * border + 15) & ~15;
    uvWidth = width / 2;
    uvHeight = height / 2;
    uvStride = (uvWidth + border + 15) & ~15;
    const size_t lumaArea = size_t(yStride) * size_t(yHeight + 2 * border);
    const size_t chromaArea = lumaOnly ? 0 : size_t(uvStride) * size_t(uvHeight + border);
    allocationSize = size_t(yStride) + lumaArea + 2 * chromaArea;
    allocation = static_cast<uint8_t*>(alignedZeroed(allocationSize));
    if (!allocation) {
        allocationSize = 0;
        return -1;
    }
    y = allocation + size_t(border) * yStride + border;
    if (lumaOnly) {
        u = v = nullptr;
    } else {
        const size_t inner = size_t(border / 2) * uvStride + border / 2;
        u = allocation + lumaArea + inner;
        v = allocation + lumaArea + chromaArea + inner;
    }
    return 0;
}

void VP6FrameBuffer::release()
{
    std::free(allocation);
    allocation = y = u = v = nullptr;
    allocationSize = 0;
}

namespace {

void extendPlane(uint8_t* origin, int32_t width, int32_t height, int32_t stride, int32_t border)
{
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = origin + ptrdiff_t(row) * stride;
        std::memset(line - border, line[0], size_t(border));
        std::memset(line + width, line[width - 1], size_t(border));
    }
    const uint8_t* first = origin - border;
    const uint8_t* last = origin + ptrdiff_t(height - 1) * stride - border;
    for (int32_t row = 1; row <= border; ++row) {
        std::memcpy(origin - ptrdiff_t(row) * stride - border, first, size_t(width + 2 * border));
        std::memcpy(origin + ptrdiff_t(height - 1 + row) * stride - border, last, size_t(width + 2 * border));
    }
}

} // namespace

void VP6FrameBuffer::extendBorders(bool lumaOnly)
{
    if (!allocation || yWidth <= 0 || yHeight <= 0)
        return;
    extendPlane(y, yWidth, yHeight, yStride, border);
    if (!lumaOnly && u) {
        extendPlane(u, uvWidth, uvHeight, uvStride, border / 2);
        extendPlane(v, uvWidth, uvHeight, uvStride, border / 2);
    }
}

void VP6FrameBuffer::copyPicture(VP6FrameBuffer& destination, bool lumaOnly) const
{
    for (int32_t row = 0; row < yHeight; ++row)
        std::memcpy(destination.y + ptrdiff_t(row) * destination.yStride, y + ptrdiff_t(row) * yStride, size_t(yWidth));
    if (!lumaOnly && u && destination.u) {
        for (int32_t row = 0; row < uvHeight; ++row) {
            std::memcpy(destination.u + ptrdiff_t(row) * destination.uvStride, u + ptrdiff_t(row) * uvStride, size_t(uvWidth));
            std::memcpy(destination.v + ptrdiff_t(row) * destination.uvStride, v + ptrdiff_t(row) * uvStride, size_t(uvWidth));
        }
    }
    destination.extendBorders(lumaOnly);
}

VP6Decoder* VP6Decoder::create(int32_t width, int32_t height, bool lumaOnly)
{
    VP6Decoder* decoder = new (std::nothrow) VP6Decoder();
    if (!decoder)
        return nullptr;
    decoder->lumaOnly_ = lumaOnly;
    decoder->widthPx = uint32_t(std::max(0, width)) & ~15u;
    decoder->heightPx = uint32_t(std::max(0, height)) & ~15u;
    if (!decoder->setDimensions()) {
        delete decoder;
        return nullptr;
    }
    return decoder;
}

VP6Decoder::~VP6Decoder()
{
    freeParked();
    if (frames_) {
        for (int i = 0; i < 3; ++i)
            frames_[i].release();
        delete[] frames_;
    }
    std::free(modes_);
    std::free(vectors_);
    std::free(aboveY_);
}

void VP6Decoder::freeParked()
{
    if (!parked_)
        return;
    for (int i = 0; i < 3; ++i)
        parked_[i].release();
    delete[] parked_;
    parked_ = nullptr;
}

int32_t VP6Decoder::setDimensions()
{
    blockCols = widthPx / 8;
    blockRows = heightPx / 8;
    mbCols = int32_t((widthPx + 15) / 16) + 6;
    mbRows = int32_t((heightPx + 15) / 16) + 6;
    std::free(modes_);
    std::free(vectors_);
    std::free(aboveY_);
    const size_t count = size_t(mbCols) * size_t(mbRows);
    modes_ = static_cast<uint8_t*>(alignedZeroed(count));
    vectors_ = static_cast<int16_t*>(alignedZeroed(count * 2 * sizeof(int16_t)));
    const size_t lumaEntries = blockCols + 8, chromaEntries = blockCols / 2 + 8;
    aboveY_ = static_cast<VP6BlockContext*>(alignedZeroed((lumaEntries + 2 * chromaEntries) * sizeof(VP6BlockContext)));
    VP6FrameBuffer* fresh = new (std::nothrow) VP6FrameBuffer[3];
    bool ok = modes_ && vectors_ && aboveY_ && fresh;
    for (int i = 0; ok && i < 3; ++i)
        ok = fresh[i].allocate(int32_t(widthPx), int32_t(heightPx), kBorder, lumaOnly_) == 0;
    if (!ok) {
        if (fresh) {
            for (int i = 0; i < 3; ++i)
                fresh[i].release();
            delete[] fresh;
        }
        std::free(modes_);
        std::free(vectors_);
        std::free(aboveY_);
        modes_ = nullptr;
        vectors_ = nullptr;
        aboveY_ = aboveU_ = aboveV_ = nullptr;
        widthPx = heightPx = blockCols = blockRows = 0;
        return 0;
    }
    aboveU_ = aboveY_ + lumaEntries;
    aboveV_ = aboveU_ + chromaEntries;
    if (frames_) {
        freeParked();
        parked_ = frames_;
    }
    frames_ = fresh;
    current_ = &frames_[0];
    previous_ = &frames_[1];
    golden_ = &frames_[2];
    offered_ = nullptr;
    for (int b = 0; b < 6; ++b) {
        VP6Block& block = blocks[b];
        std::memset(block.coefficients, 0, sizeof block.coefficients);
        block.plane = uint8_t(b < 4 ? 0 : b - 3);
        block.shift = b < 4 ? 2 : 3;
        block.mask = b < 4 ? 3 : 7;
        block.mode = 1;
        block.vectorX = block.vectorY = 0;
    }
    return 1;
}

void VP6Decoder::setQuantiser(int32_t index)
{
    quantiser = uint8_t(index);
    if (index == builtFor)
        return;
    builtFor = index;
    lumaFactors[0] = chromaFactors[0] = int16_t(4 * kDcQuant[index]);
    for (int k = 1; k < 64; ++k)
        lumaFactors[k] = chromaFactors[k] = int16_t(4 * kAcQuant[index]);
}

int32_t VP6Decoder::parseHeader(const uint8_t* data, uint32_t length)
{
    VP6HeaderReader header;
    header.init(data, length);
    interFrame = uint8_t(header.readBits(1));
    const uint32_t frameQuantiser = header.readBits(6);
    separatedTokens = uint8_t(header.readBits(1));
    const uint8_t* end = data + length;
    if (!interFrame) {
        subVersion = uint8_t(header.readBits(5));
        if (subVersion > 8)
            return 0;
        filterHeader = uint8_t(header.readBits(2));
        if (header.readBits(1))
            return 0;
        const bool offset = separatedTokens || !filterHeader;
        if (offset)
            tokenOffset = header.readBits(16);
        main.init(data + std::min<uint32_t>(length, offset ? 4 : 2), end);
        const uint32_t rows = main.readLiteral(8);
        const uint32_t columns = main.readLiteral(8);
        main.readLiteral(8);
        main.readLiteral(8);
        main.readLiteral(2);
        if (2 * rows != blockRows || 2 * columns != blockCols) {
            if (!rows || !columns)
                return 0;
            widthPx = columns * 16;
            heightPx = rows * 16;
            if (!setDimensions())
                return 0;
        }
        if (filterHeader) {
            if (main.decodeBool(128)) {
                filterMode = 2;
                varianceThreshold = main.readLiteral(5) << (subVersion < 8 ? 5 : 0);
                maxVectorCode = uint8_t(main.readLiteral(3));
            } else {
                filterMode = main.decodeBool(128) ? 1 : 0;
            }
            filterSelection = subVersion < 8 ? 16 : uint8_t(main.readLiteral(4));
        }
    } else {
        if (!blockCols || !blockRows)
            return 0;
        const bool offset = separatedTokens || !filterHeader;
        if (offset)
            tokenOffset = header.readBits(16);
        main.init(data + std::min<uint32_t>(length, offset ? 3 : 1), end);
        goldenRefresh = uint8_t(main.decodeBool(128));
        if (filterHeader) {
            referenceFilter = uint8_t(main.decodeBool(128));
            if (referenceFilter)
                referenceFilter = uint8_t(2 + main.decodeBool(128));
            if (subVersion < 8) {
                filterSelection = 16;
            } else if (main.decodeBool(128)) {
                if (main.decodeBool(128)) {
                    filterMode = 2;
                    varianceThreshold = main.readLiteral(5);
                    maxVectorCode = uint8_t(main.readLiteral(3));
                } else {
                    filterMode = main.decodeBool(128) ? 1 : 0;
                }
                filterSelection = uint8_t(main.readLiteral(4));
            }
        }
    }
    useHuffman = uint8_t(main.decodeBool(128));
    setQuantiser(int32_t(frameQuantiser));
    return 1;
}

void VP6Decoder::typeProbabilities(const uint8_t stay[10], const uint8_t change[10], uint8_t stayProbs[10],
                                   uint8_t treeProbs[10][9])
{
    for (int t = 0; t < 10; ++t) {
        stayProbs[t] = uint8_t(255 - (255 * stay[t]) / (stay[t] + change[t] + 1));
        uint32_t w[10];
        for (int k = 0; k < 10; ++k)
            w[k] = k == t ? 0 : 100u * change[k];
        uint32_t total = 0;
        for (uint32_t x : w)
            total += x;
        const uint32_t num[9] = {w[0] + w[2] + w[3] + w[4], w[0] + w[2], w[1] + w[7], w[0], w[3], w[1], w[5] + w[6], w[5], w[8]};
        const uint32_t den[9] = {total,
                                 w[0] + w[2] + w[3] + w[4],
                                 w[1] + w[5] + w[6] + w[7] + w[8] + w[9],
                                 w[0] + w[2],
                                 w[3] + w[4],
                                 w[1] + w[7],
                                 w[5] + w[6] + w[8] + w[9],
                                 w[5] + w[6],
                                 w[8] + w[9]};
        for (int n = 0; n < 9; ++n)
            treeProbs[t][n] = uint8_t(1 + 255 * num[n] / (den[n] + 1));
    }
}

int32_t VP6Decoder::readDelta()
{
    if (!main.decodeBool(205))
        return 0;
    const bool negative = main.decodeBit();
    int32_t delta;
    if (!main.decodeBool(171))
        delta = main.decodeBool(83) ? 4 : 8;
    else if (main.decodeBool(199))
        delta = 4 * int32_t(main.readLiteral(7));
    else if (main.decodeBool(140))
        delta = 12;
    else if (main.decodeBool(125))
        delta = 16;
    else if (main.decodeBool(104))
        delta = 20;
    else
        delta = 24;
    return negative ? -delta : delta;
}

void VP6Decoder::parseMacroblockTypeModel()
{
    for (int c = 0; c < 3; ++c) {
        if (main.decodeBool(174)) {
            const uint32_t preset = main.readLiteral(4);
            for (int k = 0; k < 10; ++k) {
                stayCount[c][k] = kPresetTypeCounts[c][preset][k][0];
                switchCount[c][k] = kPresetTypeCounts[c][preset][k][1];
            }
        }
        if (main.decodeBool(254)) {
            for (int k = 0; k < 10; ++k) {
                stayCount[c][k] = uint8_t(std::clamp(int32_t(stayCount[c][k]) + readDelta(), 0, 255));
                switchCount[c][k] = uint8_t(std::clamp(int32_t(switchCount[c][k]) + readDelta(), 0, 255));
            }
        }
        typeProbabilities(stayCount[c], switchCount[c], stayProb[c], typeTreeProbs[c]);
    }
}

void VP6Decoder::parseVectorModel()
{
    // Long-form flag and sign, short tree, long-form bits: each group for both components.
    static constexpr int kGroups[3][2] = {{0, 2}, {2, 7}, {9, 8}};
    for (const auto& group : kGroups)
        for (int c = 0; c < 2; ++c)
            for (int i = group[0]; i < group[0] + group[1]; ++i)
                if (main.decodeBool(kVectorUpdateProbs[c][i]))
                    vectorProbs[c][i] = main.readProbability();
}

void VP6Decoder::buildScanOrder()
{
    int32_t index = 1;
    scanOrder[0] = 0;
    for (int band = 0; band < 16; ++band)
        for (int position = 1; position < 64; ++position)
            if (positionBand[position] == band)
                scanOrder[index++] = uint8_t(position);
    uint8_t largest = 0;
    for (int j = 0; j < 64; ++j) {
        largest = std::max(largest, scanOrder[j]);
        selectorByIndex[j] = uint8_t(largest + (subVersion > 6 ? 1 : 0));
    }
}

void VP6Decoder::parseCoefficientModel()
{
    uint8_t defaultProb[11];
    std::memset(defaultProb, 128, sizeof defaultProb);
    for (int plane = 0; plane < 2; ++plane)
        for (int node = 0; node < 11; ++node) {
            if (main.decodeBool(kDcUpdateProbs[plane][node]))
                dcProbs[plane][node] = defaultProb[node] = main.readProbability();
            else if (!interFrame)
                dcProbs[plane][node] = defaultProb[node];
        }
    if (!interFrame)
        std::memcpy(runProbs, kDefaultRunProbs, sizeof runProbs);
    if (main.decodeBool(128)) {
        for (int position = 1; position < 64; ++position)
            if (main.decodeBool(kScanUpdateProbs[position]))
                positionBand[position] = uint8_t(main.readLiteral(4));
        buildScanOrder();
    }
    for (int plane = 0; plane < 2; ++plane)
        for (int node = 0; node < 14; ++node)
            if (main.decodeBool(kRunUpdateProbs[plane][node]))
                runProbs[plane][node] = main.readProbability();
    for (int context = 0; context < 3; ++context)
        for (int plane = 0; plane < 2; ++plane)
            for (int band = 0; band < 6; ++band)
                for (int node = 0; node < 11; ++node) {
                    if (main.decodeBool(kAcUpdateProbs[context][plane][band][node]))
                        acProbs[plane][context][band][node] = defaultProb[node] = main.readProbability();
                    else if (!interFrame)
                        acProbs[plane][context][band][node] = defaultProb[node];
                }
    for (int plane = 0; plane < 2; ++plane)
        for (int context = 0; context < 3; ++context)
            for (int node = 0; node < 5; ++node) {
                const int32_t v = kDcContextWeights[context][node][1] +
                                  ((kDcContextWeights[context][node][0] * dcProbs[plane][node] + 128) >> 8);
                dcContextProbs[plane][context][node] = uint8_t(std::clamp(v, 1, 255));
            }
}

int32_t VP6Decoder::decodeFrame(const uint8_t* data, uint32_t length)
{
    if (!data || length == 0 || !parseHeader(data, length))
        return -1;
    const uint8_t* end = data + length;
    const bool partition = separatedTokens || !filterHeader;
    const uint8_t* tokenStart = partition ? data + std::min(tokenOffset, length) : data;
    huffman.init(tokenStart, end);
    if (partition && !useHuffman)
        tokens.init(tokenStart, end);
    decodeMacroblocks();
    rotate();
    decodedAny_ = true;
    return 0;
}

void VP6Decoder::rotate()
{
    std::swap(current_, previous_);
    previous_->extendBorders(lumaOnly_);
    if (!interFrame || goldenRefresh)
        previous_->copyPicture(*golden_, lumaOnly_);
    offered_ = previous_;
}

} // namespace media::vp6
