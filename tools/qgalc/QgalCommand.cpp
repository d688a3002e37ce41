#include "tools/qgalc/QgalCommand.h"

#include "stage3d/shader/GlslTranslation.h"
#include "stage3d/shader/NativeShaderEstimator.h"
#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ShaderBytecode.h"
#include "stage3d/shader/ShaderErrorReporter.h"
#include "stage3d/shader/ShaderValidator.h"

#include <fstream>
#include <iterator>

namespace qgalc {

namespace {

using namespace stage3d::shader;

const char* const kUsage =
    "usage: qgalc check|glsl|estimate --profile P --es 2|3 [--vendor V --renderer R] vs.bin fs.bin\n"
    "  P: baselineConstrained, baseline, baselineExtended, standardConstrained, standard, standardExtended\n";

const char* const kProfiles[] = {"baselineConstrained", "baseline",           "baselineExtended",
                                 "standardConstrained", "standard",           "standardExtended"};

// Keeps the first raised error as its message.
class MessageContext final : public ShaderErrorContext
{
public:
    explicit MessageContext(const MessageText& text) : text_(text) {}

    void throwShaderError(int32_t id, const std::vector<std::string>& arguments) override
    {
        if (message.empty())
            message = "Error #" + std::to_string(id) + ": " + text_(id, arguments);
    }

    std::string message;

private:
    const MessageText& text_;
};

struct Options
{
    std::string command;
    int32_t profile = -1;
    int32_t es = 2;
    std::string vendor;
    std::string renderer;
    bool hasVendor = false;
    bool hasRenderer = false;
    std::vector<std::string> files;
};

bool parse(const std::vector<std::string>& arguments, Options& options)
{
    if (arguments.empty())
        return false;
    options.command = arguments[0];
    if (options.command != "check" && options.command != "glsl" && options.command != "estimate")
        return false;
    for (size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool valued = argument == "--profile" || argument == "--es" || argument == "--vendor" || argument == "--renderer";
        if (valued && i + 1 >= arguments.size())
            return false;
        if (argument == "--profile") {
            const std::string& name = arguments[++i];
            for (int32_t p = 0; p < 6; ++p) {
                if (name == kProfiles[p])
                    options.profile = p;
            }
            if (options.profile < 0)
                return false;
        } else if (argument == "--es") {
            const std::string& value = arguments[++i];
            if (value != "2" && value != "3")
                return false;
            options.es = value[0] - '0';
        } else if (argument == "--vendor") {
            options.vendor = arguments[++i];
            options.hasVendor = true;
        } else if (argument == "--renderer") {
            options.renderer = arguments[++i];
            options.hasRenderer = true;
        } else if (argument.rfind("--", 0) == 0) {
            return false;
        } else {
            options.files.push_back(argument);
        }
    }
    return options.profile >= 0 && options.files.size() == 2;
}

bool readFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::string statisticsLine(const char* kind, const NativeShaderStatistics& s)
{
    return std::string(kind) + ": slots " + std::to_string(s.instructionSlots) + "/" + std::to_string(s.maxInstructionSlots) +
           " alu " + std::to_string(s.aluSlots) + " texture " + std::to_string(s.textureSlots) + " constants " +
           std::to_string(s.constants) + " inputs " + std::to_string(s.inputs) + " temporaries " +
           std::to_string(s.temporaries) + " dependent reads " + std::to_string(s.dependentReads) + "\n";
}

} // namespace

int runCommand(const std::vector<std::string>& arguments, const MessageText& message, std::string& out)
{
    Options options;
    if (!parse(arguments, options)) {
        out += kUsage;
        return 2;
    }
    std::vector<uint8_t> vertex;
    std::vector<uint8_t> fragment;
    if (!readFile(options.files[0], vertex) || !readFile(options.files[1], fragment)) {
        out += "qgalc: cannot read the program files\n";
        return 2;
    }
    const int32_t level = profileLevel(options.profile);
    const bool baseline = options.profile <= 1;
    MessageContext context(message);
    ShaderErrorReporter reporter(&context, true);
    auto failed = [&]() {
        reporter.raise();
        out += context.message + "\n";
        return 1;
    };
    // The upload's order: the fragment program, the vertex program, then the pair.
    if (!validateProgram(fragment.data(), fragment.size(), false, level, reporter, "fragment") ||
        !validateProgram(vertex.data(), vertex.size(), false, level, reporter, "vertex"))
        return failed();
    ProgramInfo vertexInfo;
    ProgramInfo fragmentInfo;
    parseProgramInfo(vertex.data(), vertex.size(), vertexInfo);
    parseProgramInfo(fragment.data(), fragment.size(), fragmentInfo);
    if (!checkLinkage(fragmentInfo, vertexInfo, reporter))
        return failed();

    if (options.command == "estimate" || baseline) {
        PairEstimate estimate;
        if (!estimatePair(vertex.data(), vertex.size(), fragment.data(), fragment.size(), vertexInfo, fragmentInfo, options.profile == 0,
                          baseline, reporter, estimate))
            return failed();
        if (options.command == "estimate") {
            out += estimate.built[0] ? statisticsLine("vertex", estimate.statistics[0]) : "vertex: not estimated\n";
            out += estimate.built[1] ? statisticsLine("fragment", estimate.statistics[1]) : "fragment: not estimated\n";
            return 0;
        }
    }
    if (options.command == "check") {
        out += "ok\n";
        return 0;
    }
    GlslTarget target;
    target.glslVersion = options.es;
    target.vendor = options.hasVendor ? options.vendor.c_str() : nullptr;
    target.renderer = options.hasRenderer ? options.renderer.c_str() : nullptr;
    GlslProgramText texts[2];
    if (!translateProgram(0, vertex.data(), vertex.size(), vertexInfo, target, texts[0]) ||
        !translateProgram(1, fragment.data(), fragment.size(), fragmentInfo, target, texts[1])) {
        out += "qgalc: the programs cannot be translated\n";
        return 1;
    }
    out += "// vertex\n" + texts[0].header + "void main() {\n" + texts[0].body + "}\n";
    out += "// fragment\n" + texts[1].header + "void main() {\n" + texts[1].body + "}\n";
    return 0;
}

} // namespace qgalc
