// blockgen: turns the declaration files of one script block into its bytes, digest, stub,
// descriptor, method table and native tables. Usage: see README.md.

#include "tools/blockgen/ApiVersions.h"
#include "tools/blockgen/BlockBuilder.h"
#include "tools/blockgen/CppEmitter.h"
#include "tools/blockgen/DeclError.h"
#include "tools/blockgen/DeclParser.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace {

const char* kUsage =
    "usage: blockgen --name NAME --out-dir DIR --namespace CXXNS [--records-header PATH]\n"
    "                [--native-tables] [--main FILE] [--ref FILE]... [--abc-version 46.16|47.12]\n"
    "                [--mechanical-bodies] [--script-inits] [--native-types HEADER] [--class-ids TABLE] FILE...\n"
    "       blockgen --api-versions\n";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error(path + ": cannot read");
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Leaves an unchanged file alone, so that the build does not recompile what did not change.
void writeIfChanged(const std::filesystem::path& path, const std::string& content) {
    std::ifstream in(path, std::ios::binary);
    if (in) {
        std::ostringstream s;
        s << in.rdbuf();
        if (s.str() == content) return;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out) throw std::runtime_error(path.string() + ": cannot write");
}

bool validBlockName(const std::string& name) {
    if (name.empty() || !std::isalpha(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tools::BlockOptions block;
    tools::EmitOptions emit;
    emit.recordsHeader = "vm/abc/BlockRecords.h";
    std::string outDir, mainFile;
    std::vector<std::string> files, refs;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "blockgen: " << arg << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--api-versions") {
            std::cout << tools::ApiVersions::printedLabels();
            return 0;
        }
        if (arg == "--name") block.name = value();
        else if (arg == "--out-dir") outDir = value();
        else if (arg == "--namespace") emit.cxxNamespace = value();
        else if (arg == "--records-header") emit.recordsHeader = value();
        else if (arg == "--native-tables") block.nativeTables = true;
        else if (arg == "--main") mainFile = value();
        else if (arg == "--ref") refs.push_back(value());
        else if (arg == "--mechanical-bodies") emit.mechanicalBodies = true;
        else if (arg == "--script-inits") block.scriptInits = true;
        else if (arg == "--native-types") emit.nativeTypesHeader = value();
        else if (arg == "--class-ids") block.classIdPath = value();
        else if (arg == "--abc-version") {
            std::string version = value();
            if (version == "46.16") {
                block.majorVersion = 46;
                block.minorVersion = 16;
            } else if (version == "47.12") {
                block.majorVersion = 47;
                block.minorVersion = 12;
            } else {
                std::cerr << "blockgen: --abc-version is 46.16 or 47.12, not " << version << "\n";
                return 2;
            }
        }
        else if (arg.rfind("--", 0) == 0) {
            std::cerr << "blockgen: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else files.push_back(arg);
    }
    if (!validBlockName(block.name) || outDir.empty() || emit.cxxNamespace.empty()) {
        std::cerr << kUsage;
        return 2;
    }
    try {
        std::vector<tools::DeclFile> scripts, references;
        for (const std::string& f : files) {
            if (f == mainFile) block.mainScript = static_cast<int>(scripts.size());
            scripts.push_back(tools::DeclParser::parse(f, readFile(f)));
        }
        if (!mainFile.empty() && block.mainScript < 0) {
            std::cerr << "blockgen: main file " << mainFile << " is not among the declaration files\n";
            return 2;
        }
        if (!block.classIdPath.empty()) block.classIdText = readFile(block.classIdPath);
        for (const std::string& f : refs) references.push_back(tools::DeclParser::parse(f, readFile(f)));
        tools::BuiltBlock built = tools::BlockBuilder::build(block, scripts, references);
        std::filesystem::create_directories(outDir);
        for (const auto& [name, content] : tools::CppEmitter::emit(built, emit))
            writeIfChanged(std::filesystem::path(outDir) / name, content);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
