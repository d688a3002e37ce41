#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "display/ScriptPlayer.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/script/PlayerToplevel.h"

#include "gc/GC.h"
#include "vm/core/String.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class SystemSecurityTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        SystemNativesTest::SetUp();
        ::unsetenv("SKELLAN_ENABLE_EXIT");
    }

    vm::Atom callStatic(uint32_t classId, const char* name, std::initializer_list<vm::Atom> arguments = {})
    {
        vm::ClassClosure* type = toplevel->playerClass(int32_t(classId));
        std::vector<vm::Atom> argv {type->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(toplevel->getPublicProperty(type->toAtom(), text(name)), int32_t(arguments.size()), argv.data());
    }
    vm::Atom read(uint32_t classId, const char* name)
    {
        return toplevel->getPublicProperty(toplevel->playerClass(int32_t(classId))->toAtom(), text(name));
    }
};

// The shared objects and databases are reported on the standard error, which the death test
// reads after the process ended.
class ReportingServices final : public RecordingSystemServices {
public:
    void flushSharedObjects() override { std::fputs("flush shared objects\n", stderr); }
    void closeDatabases() override { std::fputs("close databases\n", stderr); }
};

TEST_F(SystemSecurityTest, ExitNeedsTheEnvironmentAndThenEndsTheProcessWithItsCode)
{
    enterMovieCode();
    const std::string refused = errorOf([&] { callStatic(Block::ClassId::System, "exit", {core->intToAtom(3)}); });
    EXPECT_NE(refused.find("2018"), std::string::npos) << refused;
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    ReportingServices reporting;
    core->systemServices = &reporting;
    EXPECT_EXIT(
        {
            ::setenv("SKELLAN_ENABLE_EXIT", "", 1);
            callStatic(Block::ClassId::System, "exit", {core->intToAtom(3)});
        },
        ::testing::ExitedWithCode(3), "flush shared objects\nclose databases");
    core->systemServices = &services;
}

TEST_F(SystemSecurityTest, ExitInAWorkerEndsOnlyThatWorker)
{
    enterMovieCode();
    player::testing::TestPlayer root(manager, collector);
    player->rootPlayer = &root;
    ::setenv("SKELLAN_ENABLE_EXIT", "1", 1);
    const std::string ended = errorOf([&] { callStatic(Block::ClassId::System, "exit", {core->intToAtom(3)}); });
    ::unsetenv("SKELLAN_ENABLE_EXIT");
    player->rootPlayer = player.get();
    EXPECT_NE(ended.find("1513"), std::string::npos) << ended;
}

TEST_F(SystemSecurityTest, CollectionImminenceIsClampedAndNaNIsTheDefault)
{
    // Collection counts say nothing of the pause where every allocation collects.
    if (collector->greedy())
        GTEST_SKIP() << "the collector collects at every allocation";
    enterMovieCode();
    // With nothing allocated since the last collection, no collection is imminent enough.
    collector->collect();
    const uint32_t collections = collector->policy().collections();
    for (double imminence : {std::nan(""), 0.1, 0.75, 5.0})
        callStatic(Block::ClassId::System, "pauseForGCIfCollectionImminent", {core->doubleToAtom(imminence)});
    EXPECT_EQ(collector->policy().collections(), collections);
}

TEST_F(SystemSecurityTest, MemoryFiguresAndTheThirtyTwoBitTotal)
{
    enterMovieCode();
    // A collection first leaves room in the heap's blocks: the boxed numbers the reads make then
    // cannot grow the total between the two reads.
    collector->collect();
    const double total = core->atomToNumber(read(Block::ClassId::System, "totalMemoryNumber"));
    EXPECT_GT(total, 0);
    EXPECT_EQ(std::fmod(total, 4096), 0);
    EXPECT_EQ(core->atomToNumber(read(Block::ClassId::System, "totalMemory")), total);
    EXPECT_GE(core->atomToNumber(read(Block::ClassId::System, "freeMemory")), 0);
    EXPECT_EQ(core->atomToNumber(read(Block::ClassId::System, "processCPUUsage")), 0);
    EXPECT_EQ(textOf(read(Block::ClassId::System, "vmVersion")).rfind("2.1 sec ", 0), 0u);
    toplevel->setPublicProperty(toplevel->playerClass(Block::ClassId::System)->toAtom(), text("useCodePage"), vm::kTrueAtom);
    EXPECT_TRUE(player->useCodePage);
    const std::string refused = errorOf([&] { construct(Block::ClassId::System, {}); });
    EXPECT_NE(refused.find("2012"), std::string::npos) << refused;
}

TEST_F(SystemSecurityTest, ClipboardAndTheInputMethodStub)
{
    enterMovieCode();
    EXPECT_NE(errorOf([&] { callStatic(Block::ClassId::System, "setClipboard", {vm::kNullStringAtom}); }).find("2007"),
              std::string::npos);
    EXPECT_EQ(errorOf([&] { callStatic(Block::ClassId::System, "setClipboard", {text("copied")->toAtom()}); }), "");
    const vm::Atom ime = read(Block::ClassId::System, "ime");
    EXPECT_FALSE(vm::atomIsNull(ime));
    EXPECT_EQ(read(Block::ClassId::System, "ime"), ime);
    EXPECT_NE(errorOf([&] { construct(Block::ClassId::IME, {}); }).find("2012"), std::string::npos);
    vm::ClassClosure* imeClass = toplevel->playerClass(Block::ClassId::IME);
    toplevel->setPublicProperty(imeClass->toAtom(), text("enabled"), vm::kTrueAtom);
    EXPECT_EQ(read(Block::ClassId::IME, "enabled"), vm::kFalseAtom);
    toplevel->setPublicProperty(imeClass->toAtom(), text("conversionMode"), text("JAPANESE_HIRAGANA")->toAtom());
    EXPECT_TRUE(vm::atomIsNull(read(Block::ClassId::IME, "conversionMode")));
    EXPECT_EQ(textOf(read(Block::ClassId::SecurityPrivilege, "FILE_APPSTORE")), "fileAppstore");
    EXPECT_EQ(textOf(read(Block::ClassId::Endian, "LITTLE_ENDIAN")), "littleEndian");
}

TEST_F(SystemSecurityTest, DomainGrantsAreCheckedBeforeAnythingIsGranted)
{
    enterMovieCode();
    // The sandbox comes before the argument count.
    for (const char* grant : {"allowDomain", "allowInsecureDomain"}) {
        const std::string refused = errorOf([&] { callStatic(Block::ClassId::Security, grant); });
        EXPECT_NE(refused.find("3207"), std::string::npos) << grant << ": " << refused;
    }
    EXPECT_EQ(textOf(read(Block::ClassId::Security, "sandboxType")), "application");

    services.sandbox = RecordingSystemServices::kRemote;
    EXPECT_EQ(textOf(read(Block::ClassId::Security, "sandboxType")), "remote");
    EXPECT_NE(errorOf([&] { callStatic(Block::ClassId::Security, "allowDomain"); }).find("2001"), std::string::npos);
    const char16_t withNul[] = {u'a', 0, u'b'};
    vm::String* nul = core->newStringUTF16(withNul, 3);
    for (const char* grant : {"allowDomain", "allowInsecureDomain"}) {
        const std::string refused = errorOf([&] { callStatic(Block::ClassId::Security, grant, {text("ok.example")->toAtom(), nul->toAtom()}); });
        EXPECT_NE(refused.find("2052"), std::string::npos) << grant << ": " << refused;
    }
    EXPECT_TRUE(services.log.empty());
    callStatic(Block::ClassId::Security, "allowDomain", {text("*")->toAtom(), core->intToAtom(12)});
    callStatic(Block::ClassId::Security, "allowInsecureDomain", {text("example.org")->toAtom()});
    callStatic(Block::ClassId::Security, "loadPolicyFile", {text("https://example.org/policy.xml")->toAtom()});
    EXPECT_EQ(services.log, (std::vector<std::string> {"security 0 * 12", "security 1 example.org",
                                                        "security 2 https://example.org/policy.xml"}));
    EXPECT_NE(errorOf([&] { callStatic(Block::ClassId::Security, "loadPolicyFile", {vm::kNullStringAtom}); }).find("2007"),
              std::string::npos);
    EXPECT_TRUE(vm::atomIsNull(read(Block::ClassId::Security, "pageDomain")));
}

TEST_F(SystemSecurityTest, ExactSettingsChangeOnlyUntilUsed)
{
    enterMovieCode();
    vm::ClassClosure* security = toplevel->playerClass(Block::ClassId::Security);
    toplevel->setPublicProperty(security->toAtom(), text("exactSettings"), vm::kFalseAtom);
    toplevel->setPublicProperty(security->toAtom(), text("exactSettings"), vm::kTrueAtom);
    EXPECT_EQ(read(Block::ClassId::Security, "exactSettings"), vm::kTrueAtom);
    services.exactUsed = true;
    const std::string refused = errorOf([&] { toplevel->setPublicProperty(security->toAtom(), text("exactSettings"), vm::kFalseAtom); });
    EXPECT_NE(refused.find("2054"), std::string::npos) << refused;
    EXPECT_TRUE(services.exact);
}

TEST_F(SystemSecurityTest, OnlyCodeThatMayScriptThirdGenerationRootContentDisablesFirstGenerationLoading)
{
    enterMovieCode();
    auto disable = [&] {
        toplevel->setPublicProperty(toplevel->playerClass(Block::ClassId::Security)->toAtom(), text("disableQVM1Loading"), vm::kTrueAtom);
    };
    EXPECT_EQ(read(Block::ClassId::Security, "disableQVM1Loading"), vm::kFalseAtom);
    EXPECT_NE(errorOf(disable).find("2110"), std::string::npos);
    player->levels = &movie;
    EXPECT_NE(errorOf(disable).find("2110"), std::string::npos);
    movie.setQS3(true);
    services.refusedAccess.emplace_back(nullptr, nullptr);
    EXPECT_NE(errorOf(disable).find("2110"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    services.refusedAccess.clear();
    EXPECT_EQ(errorOf(disable), "");
    EXPECT_EQ(read(Block::ClassId::Security, "disableQVM1Loading"), vm::kTrueAtom);
    EXPECT_TRUE(player->movieContent().scriptDisabledQvm1Loading());
    player->levels = nullptr;
}

} // namespace
} // namespace api::testing
