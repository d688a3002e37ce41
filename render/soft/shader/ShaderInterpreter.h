#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace render {

// One decoded pixel-shader instruction, 20 bytes little-endian. The first record of a program is the
// header (op 129, r0 = record count, r2 = register count).
struct ShaderInstruction {
    uint8_t op = 0;
    // Sampling: bit 0 bilinear.
    uint8_t filter = 0;
    // Sampling and output: bit 3 component 0 (red or x) ... bit 0 component 3 (alpha or w).
    uint8_t mask = 0;
    uint8_t slot = 0;
    int32_t r0 = 0;
    int32_t r1 = 0;
    int32_t r2 = 0;
    uint32_t r3 = 0;
};
static_assert(sizeof(ShaderInstruction) == 20);

// An image a program reads or writes. format: bits 0-3 component kind (0 bytes, 1 16-bit words holding
// 0..255, 2 floats), bits 4-7 channel count, bits 8-31 signed row stride in bytes.
struct ShaderImageDescriptor {
    int16_t width = 0;
    int16_t height = 0;
    int32_t format = 0;
    uint8_t* data = nullptr;
};

struct ShaderInputState {
    enum Flags : int32_t { Tracked = 1, Sequential = 2, Constant = 4, Stepping = 8 };
    float x[4] = {};
    float y[4] = {};
    float rowX[4] = {};
    float rowY[4] = {};
    float dx = 0;
    float dy = 0;
    float rowDx = 0;
    float rowDy = 0;
    float batchDx = 0;
    float batchDy = 0;
    float originX = -0.5f;
    float originY = -0.5f;
    uint8_t* readPtr = nullptr;
    int32_t pixelStep = 0;
    int32_t rowStep = 0;
    int32_t flags = 0;
};

// Runs a compiled pixel-shader program on the processor: a register machine over batches of up to four
// pixels, each register four 32-bit lanes (one per pixel). Straight-line code runs on all lanes at once;
// a conditional block runs one lane at a time. Slot 0 is the output image, slots 1 to 15 the inputs.
class ShaderInterpreter {
 public:
    static constexpr int32_t slots = 16;
    static constexpr int32_t setSize = 17;
    // Programs and register files beyond these are refused (the caller raises a script error).
    static constexpr int32_t maxRecords = 214748364;
    static constexpr int32_t maxRegisters = 1 << 24;

    enum Opcode : uint8_t {
        Move = 0,
        FloatToInt = 33,
        IntToFloat = 60,
        ClearIfZero = 61,
        Header = 129,
        AdvanceBatch = 130,
        LoadConstant = 131,
        Sample = 132,
        LoadX = 133,
        LoadY = 134,
        Output = 135,
        Select = 136,
        If = 137,
        Else = 138,
        EndIf = 139,
    };

    ~ShaderInterpreter();
    ShaderInterpreter(const ShaderInterpreter&) = delete;
    ShaderInterpreter& operator=(const ShaderInterpreter&) = delete;

    // One instance, or 17 when multi (blend shaders and shader fills), of the program's available records;
    // answers the first. Null when the header asks for more records or registers than allowed. An instance
    // whose program has no header, more records than available or a register index outside its file has
    // no program and runs nothing.
    static ShaderInterpreter* createSet(const ShaderInstruction* program, int32_t available,
                                        const ShaderImageDescriptor* descriptors, bool multi);
    // Instance index of the set (0..15); 1..15 first take instance 0's input states and descriptors.
    static ShaderInterpreter* instanceFor(ShaderInterpreter* set, int32_t index);
    // The same instance as it stands, without the copy (for threads whose instance was prepared earlier).
    static ShaderInterpreter* instanceAt(ShaderInterpreter* set, int32_t index);
    static void destroySet(ShaderInterpreter* set);

    // rows rows of width pixels, lanes (1..4) pixels per batch.
    void run(int32_t width, int32_t rows, int32_t lanes);
    // How callers cover a row of count pixels: run(first, width, lanes) for the largest multiple of four
    // pixels four lanes at a time, then for the remaining one to three pixels together.
    template <typename Run>
    static void inBatchesOfFour(int32_t count, Run&& run)
    {
        const int32_t whole = count & ~3;
        if (whole > 0)
            run(0, whole, 4);
        if (count > whole)
            run(whole, count - whole, count - whole);
    }

    bool hasProgram() const { return !program_.empty(); }
    int32_t registerCount() const { return int32_t(registers_.size()); }
    uint32_t laneBits(int32_t reg, int32_t lane) const { return registers_[std::size_t(reg)][std::size_t(lane)]; }
    float laneFloat(int32_t reg, int32_t lane) const;
    void setLaneFloat(int32_t reg, int32_t lane, float value);
    int32_t activeInputs() const { return activeInputs_; }

    ShaderInputState inputs[slots];
    ShaderImageDescriptor descriptors[slots];
    // Incremented before each row when set; a non-zero cancel byte ends run between rows.
    int32_t* progress = nullptr;
    const uint8_t* cancel = nullptr;

 private:
    ShaderInterpreter(const ShaderInstruction* program, int32_t available, const ShaderImageDescriptor* descriptors);

    using Register = std::array<uint32_t, 4>;
    // False when the row is abandoned.
    bool runRow();
    // The record's effect; false abandons the row. pc may move back to the outermost conditional.
    bool execute(const ShaderInstruction& record, std::size_t& pc);
    void binaryFloat(const ShaderInstruction& record);
    void unaryFloat(const ShaderInstruction& record);
    void integerOp(const ShaderInstruction& record);
    bool sample(const ShaderInstruction& record);
    void readInput(const ShaderInstruction& record);
    void output(const ShaderInstruction& record);
    void advanceBatch();
    void beginConditional(const ShaderInstruction& record, std::size_t pc, bool& abandon);
    void endConditional(std::size_t& pc);
    void refreshSuppression();

    std::vector<ShaderInstruction> program_;
    std::vector<Register> registers_;
    int32_t width_ = 0;
    int32_t rows_ = 0;
    int32_t pixel_ = 0;
    int32_t firstLane_ = 0;
    int32_t endLane_ = 0;
    int32_t lanes_ = 0;
    int32_t controlLane_ = 0;
    int32_t activeInputs_ = slots;
    struct ConditionalEntry {
        uint32_t suppressed;
    };
    std::vector<ConditionalEntry> conditionals_;
    // The outermost conditional's record, where the next lane starts the block again.
    uint32_t outermost_ = 0;
    int32_t conditionalCapacity_ = -1;
    bool suppressed_ = false;
    std::array<ShaderInterpreter*, setSize> set_{};
};

} // namespace render
