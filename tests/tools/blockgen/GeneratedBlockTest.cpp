// The fixture block generated at build time by ravelmoor_block: its descriptor, tables and files.

#include "AbcTestReader.h"
#include "FixtureBlock.h"
#include "FixtureCoreBodies.h"
#include "FixtureUtilsBodies.h"

#include "tools/blockgen/BlockBuilder.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using vm::CompiledBlockDescriptor;
using vm::FixtureBlock;
using vm::FixtureCoreBodies;
using vm::FixtureUtilsBodies;

// The record layout of the block format, field by field.
static_assert(sizeof(CompiledBlockDescriptor) == 160);
static_assert(offsetof(CompiledBlockDescriptor, blockBytes) == 24);
static_assert(offsetof(CompiledBlockDescriptor, blockLength) == 32);
static_assert(offsetof(CompiledBlockDescriptor, debugRecords) == 40);
static_assert(offsetof(CompiledBlockDescriptor, methodTable) == 48);
static_assert(offsetof(CompiledBlockDescriptor, methodCount) == 56);
static_assert(offsetof(CompiledBlockDescriptor, methodMarks) == 64);
static_assert(offsetof(CompiledBlockDescriptor, activations) == 88);
static_assert(offsetof(CompiledBlockDescriptor, pairsStart) == 128);
static_assert(sizeof(vm::ActivationEntry) == 16);
static_assert(offsetof(vm::NativeMethodEntry, thunk) == 16 && offsetof(vm::NativeMethodEntry, methodId) == 24);
static_assert(offsetof(vm::NativeClassEntry, classId) == 8 && offsetof(vm::NativeClassEntry, instanceFlagB) == 22);

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(GeneratedBlockTest, DescriptorNamesTheBlockAndItsDigest) {
    const CompiledBlockDescriptor& d = FixtureBlock::descriptor;
    EXPECT_EQ(d.blockBytes, FixtureBlock::bytes);
    EXPECT_EQ(d.blockLength, FixtureBlock::length);
    EXPECT_EQ(d.methodCount, FixtureBlock::methodCount);
    EXPECT_EQ(d.debugRecords, nullptr);
    std::vector<uint8_t> bytes(FixtureBlock::bytes, FixtureBlock::bytes + FixtureBlock::length);
    auto digest = tools::BlockBuilder::digestOf("fixture", bytes);
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), d.digest));
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), FixtureBlock::digest));
    EXPECT_EQ(d.zero20, 0u);
    EXPECT_EQ(d.pairsStart, nullptr);

    const uint8_t* stub = FixtureBlock::stub;
    EXPECT_EQ(std::vector<uint8_t>(stub, stub + 4), std::vector<uint8_t>(4, 0));
    EXPECT_TRUE(std::equal(digest.begin(), digest.end(), stub + 4));

    for (uint32_t i = 0; i < FixtureBlock::methodCount; ++i) {
        EXPECT_EQ(d.methodMarks[i], 0u);
        EXPECT_EQ(d.activations[i].initializer, -1);
        EXPECT_EQ(d.activations[i].code, nullptr);
    }
}

TEST(GeneratedBlockTest, MethodTableHoldsCompiledBodiesAndLeavesNativesAndInterfaceMethodsEmpty) {
    const vm::CompiledCode* table = FixtureBlock::descriptor.methodTable;
    using Core = FixtureCoreBodies;
    using Utils = FixtureUtilsBodies;
    EXPECT_EQ(table[Utils::MethodId::Counter_get_count], reinterpret_cast<vm::CompiledCode>(&Utils::Counter_get_count));
    EXPECT_EQ(table[Core::MethodId::core_scriptInit], reinterpret_cast<vm::CompiledCode>(&Core::core_scriptInit));
    EXPECT_EQ(table[Core::MethodId::Object_prototype_toString],
              reinterpret_cast<vm::CompiledCode>(&Core::Object_prototype_toString));
    EXPECT_EQ(table[Utils::MethodId::Counter_bump], nullptr);
    EXPECT_EQ(table[Core::MethodId::escape], nullptr);
    EXPECT_EQ(table[Utils::MethodId::IReader_read], nullptr);
    EXPECT_EQ(table[Utils::MethodId::IReader_construct], nullptr);
    EXPECT_EQ(FixtureBlock::ScriptId::utils, 0u);
    EXPECT_EQ(FixtureBlock::ScriptId::core, 1u);
    EXPECT_EQ(FixtureBlock::ClassId::Object, 0u);
}

TEST(GeneratedBlockTest, NativeTablesListNativeMethodsAndClassesEndingWithMinusOne) {
    using Core = FixtureCoreBodies::MethodId;
    using Utils = FixtureUtilsBodies::MethodId;
    std::vector<int32_t> methods, classes;
    for (const vm::NativeMethodEntry* e = FixtureBlock::nativeMethods; e->methodId != -1; ++e) methods.push_back(e->methodId);
    for (const vm::NativeClassEntry* e = FixtureBlock::nativeClasses; e->classId != -1; ++e) classes.push_back(e->classId);
    EXPECT_EQ(methods, (std::vector<int32_t>{int32_t(Utils::Counter_bump), int32_t(Core::Object_static__toString),
                                             int32_t(Core::escape)}));
    EXPECT_EQ(classes, (std::vector<int32_t>{FixtureBlock::ClassId::Object, FixtureBlock::ClassId::Counter}));
    EXPECT_EQ(FixtureBlock::nativeMethodCount, 3u);
    EXPECT_STREQ(FixtureBlock::versionedUris[0], "fixture.utils");
    EXPECT_STREQ(FixtureBlock::versionedUris[1], "urn:ravelmoor:qs3");
    EXPECT_EQ(FixtureBlock::versionedUris[2], nullptr);
}

TEST(GeneratedBlockTest, BlockAndStubFilesMatchTheCompiledArrays) {
    std::string dir = BLOCKGEN_FIXTURE_DIR;
    EXPECT_EQ(fileBytes(dir + "/fixture.abc"),
              std::vector<uint8_t>(FixtureBlock::bytes, FixtureBlock::bytes + FixtureBlock::length));
    EXPECT_EQ(fileBytes(dir + "/fixture.stub"), std::vector<uint8_t>(FixtureBlock::stub, FixtureBlock::stub + 24));

    auto block = tools::AbcTestBlock::read(fileBytes(dir + "/fixture.abc"));
    EXPECT_EQ(block.minor, 16);
    EXPECT_EQ(block.major, 46);
    EXPECT_EQ(block.methods.size(), FixtureBlock::methodCount);
    EXPECT_EQ(block.instances.size(), FixtureBlock::classCount);
    EXPECT_EQ(block.qname(block.instances[FixtureBlock::ClassId::Counter].name), "fixture.utils\xEE\x8A\xA2::Counter");
    EXPECT_EQ(FixtureBlock::ClassName::Counter, block.instances[FixtureBlock::ClassId::Counter].name);
}

TEST(GeneratedBlockTest, ToolPrintsTheVersionLabelTable) {
    // Format versions from 11 on take 648 + 2 x version: the number content of that version,
    // at level 2 x version - 11, is the first to see.
    std::string expected =
        "9 660 0\n10 662 2\n10.0.32 665 5\n10.1 667 7\n11 670 10\n12 672 12\n13 674 14\n14 676 16\n"
        "15 678 18\n16 680 20\n17 682 22\n18 684 24\n19 686 26\n20 688 28\n21 690 30\n22 692 32\n"
        "23 694 34\n24 696 36\n25 698 38\n26 700 40\n27 702 42\n28 704 44\n29 706 46\n30 708 48\n"
        "tarnyx1.0 661 1\ntarnyx1.5 663 3\ntarnyx1.5.1 664 4\ntarnyx1.5.2 666 6\ntarnyx2.0 668 8\n"
        "tarnyx2.5 669 9\ntarnyx2.6 671 11\ntarnyx2.7 673 13\ntarnyx3.0 675 15\ntarnyx3.1 677 17\n"
        "tarnyx3.2 679 19\ntarnyx3.3 681 21\ntarnyx3.4 683 23\ntarnyx3.5 685 25\ntarnyx3.6 687 27\n"
        "tarnyx3.7 689 29\ntarnyx3.8 691 31\ntarnyx3.9 693 33\ntarnyx4.0 695 35\ntarnyx13.0 697 37\n"
        "tarnyx14.0 699 39\ntarnyx15.0 701 41\ntarnyx16.0 703 43\ntarnyx17.0 705 45\ntarnyx18.0 707 47\n"
        "tarnyx19.0 709 49\n";
    std::string out = ::testing::TempDir() + "/blockgen_api_versions.txt";
    int status = std::system((std::string(BLOCKGEN_EXECUTABLE) + " --api-versions > " + out).c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::ifstream in(out);
    std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(out.c_str());
    // Line by line, so that a wrong entry names itself.
    std::istringstream want(expected), got(printed);
    for (std::string a, b; std::getline(want, a);) {
        EXPECT_TRUE(std::getline(got, b)) << "missing " << a;
        EXPECT_EQ(b, a);
    }
    std::string extra;
    EXPECT_FALSE(std::getline(got, extra)) << "unexpected " << extra;
}

TEST(GeneratedBlockTest, ToolReportsFaultsOnStandardErrorAndFails) {
    std::string dir = ::testing::TempDir();
    std::string decl = dir + "/blockgen_bad.decl", log = dir + "/blockgen_bad.log";
    std::ofstream(decl) << "package {\n  public var x:Nowhere;\n}\n";
    struct Case {
        std::string options;
        int status;
        std::string message;
    } cases[] = {
        {"--name bad --namespace vm", 1, decl + ":2: unknown type Nowhere\n"},
        {"--name bad --namespace vm --mechanical-bodies", 1, decl + ":2: unknown type Nowhere\n"},
        {"--name bad --namespace vm --abc-version 48.0", 2, "blockgen: --abc-version is 46.16 or 47.12, not 48.0\n"},
    };
    for (const Case& c : cases) {
        std::string command = std::string(BLOCKGEN_EXECUTABLE) + " " + c.options + " --out-dir " + dir +
                              "/blockgen_bad_out " + decl + " 2> " + log;
        int status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status)) << c.options;
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.options;
        std::ifstream in(log);
        std::string message((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(message, c.message);
    }
    std::remove(decl.c_str());
    std::remove(log.c_str());
}

} // namespace
