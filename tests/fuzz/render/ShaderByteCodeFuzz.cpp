// Shader byte code from scripts: arbitrary bytes read as a container; a program that parses is built
// with its defaults and run over a small float output with every declared input zero.

#include "render/soft/shader/ShaderByteCode.h"
#include "render/soft/shader/ShaderInterpreter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::shared_ptr<const render::ShaderByteCode> code = render::ShaderByteCode::parse(data, size > 4096 ? 4096 : size);
    if (!code)
        return 0;
    const std::vector<render::ShaderInstruction> program = code->program({});
    constexpr int32_t width = 5, height = 2;
    std::vector<float> output(std::size_t(width * height * code->outputChannels) + 16);
    std::vector<std::vector<float>> inputs;
    render::ShaderImageDescriptor descriptors[render::ShaderInterpreter::slots] = {};
    descriptors[0] = {width, height, width * code->outputChannels * 4 << 8 | code->outputChannels << 4 | 2,
                      reinterpret_cast<uint8_t*>(output.data())};
    for (std::size_t i = 0; i < code->inputs.size(); ++i) {
        const int32_t channels = code->inputs[i].channels;
        inputs.emplace_back(std::size_t(3 * 3 * channels));
        descriptors[i + 1] = {3, 3, 3 * channels * 4 << 8 | channels << 4 | 2, reinterpret_cast<uint8_t*>(inputs.back().data())};
    }
    render::ShaderInterpreter* set =
        render::ShaderInterpreter::createSet(program.data(), int32_t(program.size()), descriptors, false);
    if (!set)
        return 0;
    render::ShaderInterpreter::inBatchesOfFour(width, [&](int32_t first, int32_t count, int32_t lanes) {
        set->descriptors[0].data = reinterpret_cast<uint8_t*>(output.data() + first * code->outputChannels);
        set->run(count, height, lanes);
    });
    render::ShaderInterpreter::destroySet(set);
    return 0;
}
