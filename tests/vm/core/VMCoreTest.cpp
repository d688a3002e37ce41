#include "vm/abc/BoundedCache.h"
#include "vm/core/CompatibilityFlags.h"
#include "vm/core/String.h"
#include "vm/core/TryFrame.h"
#include "vm/exec/DefaultExecutionManager.h"

#include "support/TestCore.h"
#include "support/TestObjects.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

using namespace vm;

namespace {
class VMCoreTest : public vmtest::CoreTest {};

struct ConsoleCapture : ConsoleSink {
    void writeText(const char* text) override { out += text; }
    void writeText(const char* text, size_t length) override { out.append(text, length); }
    std::string out;
};
} // namespace

TEST_F(VMCoreTest, VerboseWords)
{
    const char* unknown = nullptr;
    uint32_t bits = parseVerboseFlags("interpreted,traits", unknown);
    EXPECT_EQ(bits, kVerboseInterp | kVerboseTraits);
    EXPECT_EQ(unknown, nullptr);
    bits = parseVerboseFlags("parse,bogus,memstats,other", unknown);
    EXPECT_EQ(bits, kVerboseParse);
    EXPECT_STREQ(unknown, "other");
    EXPECT_EQ(parseVerboseFlags("verify\nparse", unknown), kVerboseVerify);

    EXPECT_FALSE(core->isVerbose(kVerboseParse));
    core->options.verbose = kVerboseParse;
    EXPECT_TRUE(core->isVerbose(kVerboseParse));
    EXPECT_FALSE(core->isVerbose(kVerboseVerify));
}

TEST_F(VMCoreTest, CompatibilityBitsByVersion)
{
    uint16_t word16 = 0;
    uint8_t word8 = 0;
    CompatibilityFlags::wordsForVersion(1, word16, word8);
    EXPECT_EQ(word16, 0);
    CompatibilityFlags::wordsForVersion(2, word16, word8);
    EXPECT_EQ(word16, 0xeedf);
    EXPECT_EQ(word8, 0);
    CompatibilityFlags::wordsForVersion(5, word16, word8);
    EXPECT_EQ(word16, 0xffdf);
    EXPECT_EQ(word8, 5);
    CompatibilityFlags::wordsForVersion(9, word16, word8);
    EXPECT_EQ(word16, 0xffff);
    EXPECT_EQ(word8, 0xf);
    EXPECT_EQ(core->defaultCompatibility->word16, 0xffff);
    EXPECT_EQ(core->defaultCompatibility->word8, 0x3f);
    EXPECT_TRUE(core->defaultCompatibility->bit(CompatibilityFlags::kStackTracesWithoutDebugger));
    EXPECT_FALSE(CompatibilityFlags::create(collector, 4)->fixedRounding());
}

TEST_F(VMCoreTest, CacheSizesAndConsole)
{
    ConsoleCapture* sink = new (collector) ConsoleCapture();
    core->setConsoleSink(sink);
    core->options.verbose = kVerboseTraits;
    core->setCacheSize(CacheSizes {10, 2, 0});
    EXPECT_EQ(sink->out, "setCacheSize: bindings 000000000000000A metadata 0000000000000002\n");
    EXPECT_EQ(core->bindingsCache->limit(), 10u);
    EXPECT_EQ(core->signatureCache->limit(), 0xFFFFFFFFu);
    core->setConsoleSink(nullptr);
}

TEST_F(VMCoreTest, InterruptsAndStackLimits)
{
    vmtest::installErrorClasses(core);
    core->setStackLimit(1000);
    EXPECT_EQ(core->checkedStackLimit, 1000u);
    core->requestInterrupt(1);
    core->setStackLimit(2000);
    EXPECT_EQ(core->checkedStackLimit, 1000u);
    EXPECT_EQ(core->stackLimit, 2000u);
    core->clearInterruptRequest();

    core->requestInterrupt(3);
    core->requestInterrupt(2);
    EXPECT_EQ(core->interruptRequest.load(), 3);
    TryFrame frame(core);
    try {
        core->serviceInterrupt(nullptr, true);
        ADD_FAILURE() << "the deferred termination was lost";
    } catch (const ScriptUnwind&) {
        frame.beginCatch();
    }
    EXPECT_EQ(core->interruptsServed, std::vector<int32_t> {2});

    core->requestInterrupt(1);
    core->serviceInterrupt(nullptr, false);
    EXPECT_EQ(core->deferredInterrupt.load(), 1);
}

TEST_F(VMCoreTest, RegExpCacheSwitchesOffOnlyAfterManyLookups)
{
    bool hit = false;
    String* flags = core->emptyString();
    String* pattern = core->internStringLatin1("a+");
    VMCore::RegExpCacheEntry* entry = core->lookupRegExp(pattern, flags, hit);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(hit);
    EXPECT_EQ(core->lookupRegExp(pattern, flags, hit), entry);
    EXPECT_TRUE(hit);
    EXPECT_TRUE(core->hasRegExp(pattern, flags));

    RCList<String> patterns(collector);
    for (int i = 0; i < 1000; ++i)
        patterns.add(core->intToString(i));
#if !RAVELMOOR_GC_STRESS
    // Two lookups so far; the cache judges itself once more than 1000 were
    // made (every sweep starts the count again).
    for (int i = 0; i < 999; ++i)
        ASSERT_NE(core->lookupRegExp(patterns.get(uint32_t(i)), flags, hit), nullptr) << i;
    EXPECT_EQ(core->lookupRegExp(patterns.get(999), flags, hit), nullptr);
    EXPECT_EQ(core->lookupRegExp(pattern, flags, hit), nullptr);
#endif
}

TEST_F(VMCoreTest, NumberTextFollowsTheRunningContent)
{
    auto text = [](String* s) {
        std::string out;
        for (int32_t i = 0; i < s->length(); ++i)
            out += char(s->charAt(i));
        return out;
    };
    EXPECT_EQ(text(core->formatDouble(0.5, 1, 0)), "0");
    EXPECT_EQ(text(core->doubleToString(-1.5e-7)), "-1.5e-7");
    const std::pair<int32_t, const char*> integers[] = {
        {INT32_MIN, "-2147483648"}, {-7, "-7"}, {10, "10"}, {99, "99"}, {100, "100"}, {1234567, "1234567"},
        {INT32_MAX, "2147483647"},
    };
    for (const auto& [value, expected] : integers)
        EXPECT_EQ(text(core->intToString(value)), expected);
    EXPECT_EQ(text(core->uintToString(4294967295u)), "4294967295");
    // One digit is the shared one-character string.
    EXPECT_EQ(core->intToString(7), core->oneCharString('7'));
    EXPECT_EQ(core->uintToString(0), core->oneCharString('0'));
    EXPECT_TRUE(std::isnan(core->newStringLatin1("1.2.3")->toNumber()));
}

namespace {
struct TestManager : DefaultExecutionManager {
    explicit TestManager(std::vector<std::string>& log) : DefaultExecutionManager(nullptr), log(log) {}
    ~TestManager() override { log.push_back("manager deleted"); }
    std::vector<std::string>& log;
};

// A core whose initialize is observed: the fixture block is "loaded" last.
struct SeamCore : vmtest::TestCore {
    SeamCore(gc::GC* collector, std::vector<std::string>& log) : TestCore(collector), log(log) {}
    ExecutionManager* createExecutionManager(int32_t word) override
    {
        log.push_back(std::string("manager ").append(std::to_string(word)));
        return new TestManager(log);
    }
    VMDebugger* createDebugger(int32_t) override
    {
        log.push_back("debugger");
        return nullptr;
    }
    CompatibilityFlags* newCompatibilityFlags(int32_t version) override
    {
        log.push_back(std::string("compatibility ").append(std::to_string(version)));
        return TestCore::newCompatibilityFlags(version);
    }
    void loadBuiltinBlock() override { log.push_back("builtin block"); }
    std::vector<std::string>& log;
};
} // namespace

TEST_F(VMCoreTest, InitializeRunsTheEmbedderHooksInOrder)
{
    std::vector<std::string> log;
    auto* seam = new SeamCore(collector, log);
    seam->initialize(7);
    EXPECT_EQ(log, (std::vector<std::string> {"manager 7", "debugger", "compatibility 21", "builtin block"}));
    EXPECT_EQ(seam->defaultCompatibility->word8, 0x3f);
    ASSERT_NE(seam->builtinDomain, nullptr);
    EXPECT_TRUE(seam->domainName(seam->builtinDomain)->equalsLatin1("builtin"));
    EXPECT_EQ(seam->domainName(nullptr), nullptr);
    delete seam;
    EXPECT_EQ(log.back(), "manager deleted");
    collector->setAttachedCore(core);
}

TEST_F(VMCoreTest, PrintableNamesOfNothing)
{
    EXPECT_EQ(core->formatTypeName(nullptr), core->constant(CoreString::Asterisk));
    EXPECT_EQ(core->formatMultiname(nullptr), core->emptyString());
    EXPECT_EQ(core->formatMethodName(nullptr), core->emptyString());
}

TEST_F(VMCoreTest, CurrentCoreComesFromTheCollector)
{
    EXPECT_EQ(currentCore(), core);
}
