#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Writes VP6 streams by the coder's rules, for tests: every choice the decoder reads is made here.
namespace media::vp6::testing {

// The exact inverse of the decoder's boolean decoder, equiprobable decisions included.
class VP6BoolEncoder
{
public:
    void encodeBool(int bit, uint32_t prob);
    void encodeBit(int bit);
    void writeLiteral(uint32_t value, int bits);
    // The 7-bit form: prob 1 is written as 0, others as prob / 2 (prob must be even).
    void writeProbability(uint8_t prob);
    std::vector<uint8_t> finish();
    uint32_t range() const { return range_; }

private:
    void put(int bit, uint32_t split, bool oneShift);

    uint64_t low_ = 0;
    uint32_t range_ = 255;
    int32_t count_ = -24;
    std::vector<uint8_t> out_;
};

class VP6BitWriter
{
public:
    void write(uint32_t value, int bits);
    std::vector<uint8_t> finish();

private:
    std::vector<uint8_t> out_;
    uint32_t pending_ = 0;
    int32_t used_ = 0;
};

// What a stream's key frames fix.
struct VP6StreamSettings
{
    int32_t mbCols = 4, mbRows = 3;
    int32_t subVersion = 8;
    int32_t filterHeader = 0;
    bool separatedTokens = true;
    bool huffman = false;
};

// The choices of one frame; weights pick among the ten macroblock modes of inter frames.
struct VP6FrameChoices
{
    bool key = true;
    int32_t quantiser = 32;
    bool huffman = false;
    bool separatedTokens = true;
    double coefficientDensity = 0.2;
    // The largest dequantised AC value written (values stay within 16 bits).
    int32_t coefficientBudget = 3000;
    double modelUpdates = 0.1;
    bool scanUpdate = false;
    double modeWeights[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    bool goldenRefresh = false;
    int32_t referenceFilter = 0;
    // Filter fields (key frames with a filter header, inter frames of sub-version 8).
    bool writeFilter = false;
    int32_t filterMode = 1;
    int32_t thresholdBits = 0;
    int32_t maxVectorCode = 1;
    int32_t filterSelection = 0;
    // The largest vector component in quarter pixels that coded vectors aim for.
    int32_t vectorReach = 64;
};

// What a macroblock of a written frame holds, for naming a difference.
struct VP6WrittenMacroblock
{
    int32_t mode = 1;
    int16_t vector[2] = {0, 0};
};

class VP6StreamWriter
{
public:
    VP6StreamWriter(const VP6StreamSettings& settings, uint32_t seed);

    std::vector<uint8_t> writeFrame(const VP6FrameChoices& choices);
    const std::vector<VP6WrittenMacroblock>& macroblocks() const { return written_; }
    const VP6StreamSettings& settings() const { return settings_; }
    std::mt19937& random() { return random_; }

private:
    struct Block
    {
        int16_t values[64] = {};
        bool dcEob = false;
    };
    struct Macroblock
    {
        int32_t mode = 1;
        int32_t context = 0;
        int32_t previousType = 0;
        int16_t vector[2] = {0, 0};
        int16_t predictor[2] = {0, 0};
        int32_t blockTypes[4] = {};
        int16_t blockVectors[4][2] = {};
        int16_t blockPredictor[2] = {0, 0};
        Block blocks[6];
    };

    void planFrame(const VP6FrameChoices& choices, std::vector<Macroblock>& plan);
    void planCoefficients(const VP6FrameChoices& choices, Macroblock& mb, int32_t reference, int32_t column);
    void candidates(int32_t row, int32_t column, int32_t reference, int16_t nearest[2], int16_t near[2], int32_t& index,
                    int32_t& context) const;
    void writeModelUpdates(VP6BoolEncoder& e, const VP6FrameChoices& choices);
    void writeModes(VP6BoolEncoder& e, const Macroblock& mb);
    void writeVector(VP6BoolEncoder& e, const int16_t predictor[2], const int16_t vector[2]);
    void writeTokensBool(VP6BoolEncoder& e, const Macroblock& mb);
    void writeTokensHuffman(VP6BitWriter& w, const std::vector<Macroblock>& plan, size_t index);
    void writeMagnitude(VP6BoolEncoder& e, int32_t magnitude, const uint8_t* low, const uint8_t* high);
    void writeRun(VP6BoolEncoder& e, int32_t run, const uint8_t* r);
    bool chance(double p);
    uint8_t randomProbability();

    VP6StreamSettings settings_;
    std::mt19937 random_;
    bool inter_ = false;
    int32_t quantiser_ = 0;
    int32_t filterMode_ = 0;
    int32_t maxVectorCode_ = 0;
    int32_t varianceThreshold_ = 0;
    // Model mirror.
    uint8_t dcProbs_[2][11] = {};
    uint8_t runProbs_[2][14] = {};
    uint8_t acProbs_[2][3][6][11] = {};
    uint8_t dcContextProbs_[2][3][5] = {};
    uint8_t positionBand_[64] = {};
    uint8_t stayCount_[3][10] = {};
    uint8_t switchCount_[3][10] = {};
    uint8_t stayProb_[3][10] = {};
    uint8_t treeProbs_[3][10][9] = {};
    uint8_t vectorProbs_[2][17] = {};
    uint32_t codes_[2][3][6][12] = {};
    uint8_t codeLengths_[2][3][6][12] = {};
    uint32_t dcCodes_[2][12] = {}, runCodes_[2][9] = {};
    uint8_t dcCodeLengths_[2][12] = {}, runCodeLengths_[2][9] = {};
    const uint8_t* band_ = nullptr;
    // Grid with a three-macroblock border of intra macroblocks, as the decoder keeps it.
    std::vector<uint8_t> modes_;
    std::vector<int16_t> vectors_;
    std::vector<VP6WrittenMacroblock> written_;
    // DC prediction mirror.
    struct Context
    {
        uint8_t flag = 0;
        int16_t reference = 4;
        int16_t dc = 0;
    };
    std::vector<Context> aboveY_, aboveU_, aboveV_;
    Context left_[4];
    int16_t lastDc_[3][3] = {};
    int32_t dcZeroRun_[2] = {}, eobRun_[2] = {};
    uint8_t flagLeft_[4] = {};
    int32_t currentColumn_ = 0;
    std::vector<uint8_t> flagAbove_;
};

// The streams' packets as an FLV file: codec 4 or 5, the given crop byte before each frame.
bool writeFlv(const std::string& path, const std::vector<std::vector<uint8_t>>& frames, int32_t codec, uint8_t crop);

} // namespace media::vp6::testing
