#include "tests/api/natives/system/SystemNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "diagnostics/sampler/Sampler.h"
#include "player/ConfigSettings.h"
#include "player/core/CTGlobals.h"
#include "player/core/script/PlayerToplevel.h"

#include "display/ColorTransform.h"
#include "display/Geometry.h"
#include "gc/DiagnosticsHooks.h"
#include "vm/abc/PoolObject.h"
#include "vm/core/ScriptStackNode.h"
#include "vm/core/VMDebugger.h"
#include "vm/abc/Namespace.h"
#include "vm/core/HeldAtoms.h"
#include "vm/core/String.h"
#include "vm/objects/ArrayClass.h"
#include "vm/objects/ArrayObject.h"
#include "vm/objects/ClassClosure.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace api::testing {
namespace {

using Block = PlayerApiFixtureBlock;

class SilentDebugger final : public vm::VMDebugger {
public:
    bool filterException(vm::Exception*, bool) override { return false; }
};

class IdleSampler final : public gc::SamplerHooks {
public:
    bool sampling() const override { return false; }
    void takeDueSamples() override {}
    void enterPseudoFrame(const char*) override {}
    void leavePseudoFrame() override {}
    uint32_t sampleCount() const override { return 3; }
};

class ToplevelServicesTest : public SystemNativesTest {
protected:
    double number(vm::VMObject* object, const char* name)
    {
        return core->atomToNumber(toplevel->getPublicProperty(object->toAtom(), text(name)));
    }
};

TEST_F(ToplevelServicesTest, RunningCodeAndPlayerClasses)
{
    EXPECT_NE(errorOf([&] { toplevel->currentSecurityContext(); }).find("2000"), std::string::npos);
    EXPECT_TRUE(lastThrownIs(vm::kClassSecurityError));
    EXPECT_EQ(toplevel->getDefinitionByName(text("skellan.display.Stage")), vm::kNullObjectAtom);
    // The class table is as large as the block says.
    EXPECT_EQ(toplevel->playerApiPool()->classCount(), Block::classCount);
    vm::ClassClosure* stage = toplevel->playerClass(Block::ClassId::Stage);
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(toplevel->playerClass(Block::ClassId::Stage), stage);
    EXPECT_EQ(toplevel->playerClass(int32_t(Block::classCount)), nullptr);
    // The VM asks the toplevel for the worker classes.
    EXPECT_EQ(toplevel->workerClass(), toplevel->playerClass(Block::ClassId::Worker));
    EXPECT_NE(toplevel->workerClass(), nullptr);
    EXPECT_EQ(toplevel->workerDomainClass(), toplevel->playerClass(Block::ClassId::WorkerDomain));
    enterMovieCode();
    EXPECT_EQ(toplevel->getDefinitionByName(text("skellan.display.Stage")), vm::kNullObjectAtom);
}

TEST_F(ToplevelServicesTest, BlendModesAndArgumentChecks)
{
    EXPECT_EQ(toplevel->blendModeFromString(text("normal")), 1);
    EXPECT_EQ(toplevel->blendModeFromString(text("opaque")), 0);
    EXPECT_EQ(toplevel->blendModeFromString(text("shader")), 15);
    EXPECT_NE(errorOf([&] { toplevel->blendModeFromString(text("Normal")); }).find("2008"), std::string::npos);
    EXPECT_NE(errorOf([&] { toplevel->checkNullArgument(nullptr, "hotSpot"); }).find("2007"), std::string::npos);
    EXPECT_NE(errorOf([&] { toplevel->checkNonNegative(-1, "index"); }).find("2027"), std::string::npos);
    static const player::PlayerToplevel::EnumRow kAlign[] = {{"left", 0}, {"right", 1}, {nullptr, 0}};
    EXPECT_EQ(toplevel->enumFromString(kAlign, "align", text("right")), 1);
    EXPECT_NE(errorOf([&] { toplevel->enumFromString(kAlign, "align", text("centre")); }).find("2008"), std::string::npos);
}

TEST_F(ToplevelServicesTest, GeometryObjectsTakePixelsAndFractions)
{
    vm::VMObject* rectangle = toplevel->newRectangleFromEdges(1, 2, 11, 22);
    EXPECT_EQ(number(rectangle, "width"), 10);
    EXPECT_EQ(number(rectangle, "height"), 20);
    EXPECT_EQ(number(toplevel->newPoint(1.5, -2), "y"), -2);

    display::MATRIX matrix = display::MATRIX::translation(200, -30, false);
    matrix.a = 0x8000;
    vm::VMObject* made = toplevel->newMatrix(matrix);
    EXPECT_EQ(number(made, "a"), 0.5);
    EXPECT_EQ(number(made, "tx"), 10);
    EXPECT_EQ(number(made, "ty"), -1.5);

    display::ColorTransform transform;
    transform.multiplier[display::ColorTransform::Red] = 128;
    transform.offset[display::ColorTransform::Alpha] = -255;
    vm::VMObject* colors = toplevel->newColorTransform(transform);
    EXPECT_EQ(number(colors, "redMultiplier"), 0.5);
    EXPECT_EQ(number(colors, "greenMultiplier"), 1);
    EXPECT_EQ(number(colors, "alphaOffset"), -255);
}

TEST_F(ToplevelServicesTest, GeometryFiguresOutliveCollectionsWhileTheArgumentsAreBuilt)
{
    // Each fraction is boxed, then held only by the arguments while the next one allocates.
    collector->setGreedy();
    vm::VMObject* rectangle = toplevel->newRectangleFromEdges(0.5, -1.25, 10.75, 2.5);
    const std::pair<const char*, double> figures[] = {{"x", 0.5}, {"y", -1.25}, {"width", 10.25}, {"height", 3.75}};
    for (const auto& [name, value] : figures)
        EXPECT_EQ(number(rectangle, name), value) << name;
}

TEST_F(ToplevelServicesTest, ArraysBecomeFloatsPaddedWithZeros)
{
    vm::ClassClosure* arrayClass = toplevel->getClass(vm::kClassArray);
    vm::Atom argv[1] = {arrayClass->toAtom()};
    const vm::Atom array = arrayClass->construct(0, argv);
    toplevel->setPublicProperty(array, text("0"), core->doubleToAtom(1.5));
    toplevel->setPublicProperty(array, text("1"), text("2")->toAtom());
    float floats[4] = {9, 9, 9, 9};
    toplevel->arrayToFloats(array, floats, 3);
    EXPECT_EQ(floats[0], 1.5f);
    EXPECT_EQ(floats[1], 2.0f);
    EXPECT_EQ(floats[2], 0.0f);
    EXPECT_EQ(floats[3], 9.0f);
    toplevel->arrayToFloats(array, floats, 0);
    EXPECT_NE(errorOf([&] { toplevel->arrayToFloats(text("1,2")->toAtom(), floats, 2); }).find("2005"), std::string::npos);
    EXPECT_NE(errorOf([&] { toplevel->currentDomainEnv(); }).find("2000"), std::string::npos);
    enterMovieCode();
    EXPECT_EQ(toplevel->currentDomainEnv(), toplevel->movieDomainEnv());
}

TEST_F(ToplevelServicesTest, RetainedWorkersStayUntilReleased)
{
    vm::VMObject* worker = newObject("worker");
    toplevel->retainWorker(worker);
    toplevel->retainWorker(worker);
    EXPECT_TRUE(toplevel->retainsWorker(worker));
    toplevel->releaseWorker(worker);
    EXPECT_FALSE(toplevel->retainsWorker(worker));
    toplevel->releaseWorker(worker);
}

using SmallNativesTest = SystemNativesTest;

TEST_F(SmallNativesTest, SamplerAnswersWithoutAndWithASampler)
{
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getSampleCount", {})), -1);
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getSize", {core->doubleToAtom(1.5)})), 0);
    EXPECT_EQ(call("skellan.sampler::isGetterSetter", {vm::kNullObjectAtom, vm::kNullObjectAtom}), vm::kFalseAtom);
    IdleSampler sampler;
    core->sampler = &sampler;
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getSampleCount", {})), 3);
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getSize", {core->doubleToAtom(1.5)})), 8);
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getSize", {vm::kTrueAtom})), 4);
    EXPECT_NE(errorOf([&] { call("skellan.sampler::isGetterSetter", {newObject("o")->toAtom(), vm::kNullObjectAtom}); })
                  .find("1508"),
              std::string::npos);
    core->sampler = nullptr;
}

// A debugging player's core has the VM sampler, which the configuration may forbid to start.
class DebuggingPlayerSamplerTest : public SystemNativesTest {
protected:
    void SetUp() override
    {
        globals.debuggerMode = true;
        playerGlobals = &globals;
        SystemNativesTest::SetUp();
        // The controls answer trusted code only: the movie's, here an application's.
        enterMovieCode();
    }
    void TearDown() override
    {
        leaveMovieCode();
        SystemNativesTest::TearDown();
    }

    player::CTGlobals globals;
};

TEST_F(DebuggingPlayerSamplerTest, TheNativesStartCountAndStopTheSampler)
{
    diag::Sampler* sampler = core->vmSampler();
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(core->sampler, sampler);
    EXPECT_TRUE(sampler->samplingAllowed());
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getSampleCount", {})), 0);
    call("skellan.sampler::startSampling", {});
    ASSERT_TRUE(sampler->sampling());
    // A labelled frame of the player's work, sampled at the next due point.
    {
        gc::SamplerPseudoFrame frame(core->sampler, "[enter-frame]");
        sampler->markSampleDue();
        frame.takeDueSamples();
    }
    EXPECT_GE(core->atomToNumber(call("skellan.sampler::getSampleCount", {})), 1);
    call("skellan.sampler::pauseSampling", {});
    EXPECT_FALSE(sampler->sampling());
    call("skellan.sampler::clearSamples", {});
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getSampleCount", {})), 0);
    call("skellan.sampler::stopSampling", {});
    EXPECT_EQ(sampler->firstSample(), nullptr);
}

// What getSamples answers, read as a for-each reads it; holder keeps the samples alive.
std::vector<vm::VMObject*> drain(vm::Atom iterator, vm::VMObject* holder)
{
    std::vector<vm::VMObject*> samples;
    auto* object = static_cast<vm::VMObject*>(vm::atomPointer(iterator));
    for (int32_t index = object->nextNameIndex(0); index > 0; index = object->nextNameIndex(index)) {
        const vm::Atom value = object->nextValue(index);
        if (vm::atomKind(value) == vm::kObjectTag && !vm::atomIsNull(value)) {
            holder->setUintProperty(uint32_t(samples.size()), value);
            samples.push_back(static_cast<vm::VMObject*>(vm::atomPointer(value)));
        }
    }
    return samples;
}

TEST_F(DebuggingPlayerSamplerTest, SamplesComeBackAsTheirClassesWithTheirFramesAndEndWithTheirBuffer)
{
    diag::Sampler* sampler = core->vmSampler();
    ASSERT_NE(sampler, nullptr);
    EXPECT_EQ(call("skellan.sampler::getSamples", {}), vm::kUndefinedAtom) << "nothing sampled yet";
    call("skellan.sampler::startSampling", {});
    vm::VMObject* kept = nullptr;
    vm::VMObject* gone = nullptr;
    vm::String* made = nullptr;
    vm::Namespace* named = nullptr;
    {
        // The buffer holds the frames' strings as they are, as it holds a method's: constants
        // outlive it.
        vm::ScriptStackNode outer(core, core->internConstantString("main"));
        vm::ScriptStackNode frame(core, core->internConstantString("run"));
        frame.fileName = core->internConstantString("Main");
        frame.line = 12;
        sampler->markSampleDue();
        sampler->takeDueSamples();
        kept = newObject("kept");
        gone = newObject("gone");
        made = core->newStringLatin1("made under the frame");
        named = core->newNamespace(made, vm::Namespace::kPublic, 0);
        // The collector's report of its death.
        sampler->recordRelease(gone, 32);
    }
    call("skellan.sampler::pauseSampling", {});

    auto member = [&](vm::VMObject* object, const char* name) { return toplevel->getPublicProperty(object->toAtom(), text(name)); };
    auto is = [&](vm::VMObject* sample, uint32_t classId) {
        return sample->traits() == toplevel->playerClass(int32_t(classId))->instanceTraits();
    };
    auto topFrame = [&](vm::VMObject* sample, uint32_t depth = 0) {
        const vm::Atom stack = member(sample, "stack");
        if (vm::atomKind(stack) != vm::kObjectTag || vm::atomIsNull(stack))
            return std::string("no stack");
        const vm::Atom frame = static_cast<vm::VMObject*>(vm::atomPointer(stack))->getUintProperty(depth);
        vm::Atom receiver = frame;
        return textOf(toplevel->callValue(toplevel->getPublicProperty(frame, text("toString")), 0, &receiver));
    };
    vm::VMObject* held = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
    const std::vector<vm::VMObject*> samples = drain(call("skellan.sampler::getSamples", {}), held);
    // The labels' strings were made first: their samples come before the stack's.
    auto stackSample = std::find_if(samples.begin(), samples.end(), [&](vm::VMObject* sample) { return is(sample, Block::ClassId::Sample); });
    ASSERT_NE(stackSample, samples.end());
    EXPECT_EQ(topFrame(*stackSample), "run()[Main:12]");
    EXPECT_EQ(topFrame(*stackSample, 1), "main()") << "a frame without a file";

    vm::VMObject* keptSample = nullptr;
    vm::VMObject* goneSample = nullptr;
    vm::VMObject* deleted = nullptr;
    for (vm::VMObject* sample : samples) {
        if (is(sample, Block::ClassId::NewObjectSample) && member(sample, "object") == kept->toAtom())
            keptSample = sample;
        if (is(sample, Block::ClassId::DeleteObjectSample))
            deleted = sample;
    }
    ASSERT_NE(keptSample, nullptr);
    EXPECT_EQ(member(keptSample, "type"), toplevel->objectClass()->toAtom());
    EXPECT_EQ(topFrame(keptSample), "run()[Main:12]") << "made under the frame";
    EXPECT_GT(core->atomToNumber(member(keptSample, "size")), 0);
    // A String's and a Namespace's samples name their classes and hand out the values.
    const struct {
        vm::Atom value;
        int32_t classId;
    } counted[] = {{made->toAtom(), vm::kClassString}, {named->toAtom(), vm::kClassNamespace}};
    for (const auto& c : counted) {
        auto found = std::find_if(samples.begin(), samples.end(), [&](vm::VMObject* sample) {
            return is(sample, Block::ClassId::NewObjectSample) && member(sample, "object") == c.value;
        });
        ASSERT_NE(found, samples.end()) << c.classId;
        EXPECT_EQ(member(*found, "type"), toplevel->getClass(c.classId)->toAtom());
        EXPECT_GT(core->atomToNumber(member(*found, "size")), 4);
    }
    ASSERT_NE(deleted, nullptr);
    for (vm::VMObject* sample : samples) {
        if (is(sample, Block::ClassId::NewObjectSample) &&
            core->atomToNumber(member(sample, "id")) == core->atomToNumber(member(deleted, "id")))
            goneSample = sample;
    }
    ASSERT_NE(goneSample, nullptr) << "the deletion names the allocation's id";
    EXPECT_EQ(member(goneSample, "object"), vm::kUndefinedAtom) << "a dead object is not handed out";
    EXPECT_EQ(member(deleted, "stack"), vm::kNullObjectAtom);

    // An iteration begun before the buffer was cleared ends at once.
    const vm::Atom before = call("skellan.sampler::getSamples", {});
    toplevel->setPublicProperty(before, text("x"), core->intToAtom(7));
    EXPECT_EQ(toplevel->getPublicProperty(before, text("x")), core->intToAtom(7));
    call("skellan.sampler::clearSamples", {});
    EXPECT_TRUE(drain(before, held).empty());
    call("skellan.sampler::stopSampling", {});
}

// Trusted code reads a type's member names, how often its methods ran under a debugger, and what
// a function closes over.
TEST_F(DebuggingPlayerSamplerTest, NamesCountsScopesAndReceiversOfFunctions)
{
    vm::ClassClosure* frames = toplevel->playerClass(int32_t(Block::ClassId::StackFrame));
    vm::VMObject* held = static_cast<vm::ArrayClass*>(toplevel->getClass(vm::kClassArray))->newArray();
    // The array holds what the walks hand out; it is used no more than that, so it is held too.
    const vm::HeldAtoms keep(collector, {held->toAtom()});
    std::vector<std::string> names;
    const vm::Atom iterator = call("skellan.sampler::getMemberNames", {frames->toAtom(), vm::kTrueAtom});
    // A property stored on the iterator is its own, and the walk goes on.
    toplevel->setPublicProperty(iterator, text("x"), core->intToAtom(7));
    EXPECT_EQ(toplevel->getPublicProperty(iterator, text("x")), core->intToAtom(7));
    for (vm::VMObject* qname : drain(iterator, held))
        names.push_back(textOf(toplevel->getPublicProperty(qname->toAtom(), text("localName"))));
    for (const char* expected : {"name", "file", "line", "scriptID", "toString"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    EXPECT_EQ(call("skellan.sampler::getMemberNames", {core->intToAtom(1)}), vm::kUndefinedAtom);

    // Natives count their calls while a debugger is attached.
    vm::ClassClosure* newObjectSamples = toplevel->playerClass(int32_t(Block::ClassId::NewObjectSample));
    vm::Atom sampleArgv[1] = {newObjectSamples->toAtom()};
    const vm::Atom sample = newObjectSamples->construct(0, sampleArgv);
    SilentDebugger debugger;
    core->debugger = &debugger;
    toplevel->getPublicProperty(sample, text("object"));
    toplevel->getPublicProperty(sample, text("object"));
    core->debugger = nullptr;
    vm::ClassClosure* qnames = toplevel->getClass(vm::kClassQName);
    vm::Atom qnameArgv[2] = {qnames->toAtom(), text("object")->toAtom()};
    const vm::Atom object = qnames->construct(1, qnameArgv);
    const struct {
        const char* function;
        double count;
    } counts[] = {{"getGetterInvocationCount", 2}, {"getSetterInvocationCount", -1}, {"getInvocationCount", -1}};
    for (const auto& c : counts)
        EXPECT_EQ(core->atomToNumber(call((std::string("skellan.sampler::") + c.function).c_str(), {sample, object})), c.count)
            << c.function;
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getInvocationCount", {vm::kNullObjectAtom, object})), -1);
    // A value that is no object stands for the global of the script defining the name.
    core->debugger = &debugger;
    call("skellan.sampler::getSize", {core->intToAtom(1)});
    call("skellan.sampler::getSize", {core->intToAtom(1)});
    core->debugger = nullptr;
    vm::Atom packageArgv[3] = {qnames->toAtom(), text("skellan.sampler")->toAtom(), text("getSize")->toAtom()};
    const vm::Atom getSize = qnames->construct(2, packageArgv);
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getInvocationCount", {vm::kNullObjectAtom, getSize})), 2);
    EXPECT_EQ(core->atomToNumber(call("skellan.sampler::getInvocationCount", {core->intToAtom(3), getSize})), 2);

    vm::Atom argv[1] = {frames->toAtom()};
    const vm::Atom frame = frames->construct(0, argv);

    const vm::Atom method = toplevel->getPublicProperty(frame, text("toString"));
    EXPECT_EQ(call("skellan.sampler::getSavedThis", {method}), frame);
    const vm::Atom scopes = call("skellan.sampler::getLexicalScopes", {method});
    ASSERT_EQ(vm::atomKind(scopes), vm::kObjectTag);
    ASSERT_FALSE(vm::atomIsNull(scopes));
    EXPECT_EQ(static_cast<vm::VMObject*>(vm::atomPointer(scopes))->getUintProperty(0), frames->toAtom()) << "innermost first";
    EXPECT_EQ(call("skellan.sampler::getLexicalScopes", {vm::kNullObjectAtom}), vm::kNullObjectAtom);
}

using ForbiddenSamplingTest = DebuggingPlayerSamplerTest;

TEST_F(ForbiddenSamplingTest, QS3SamplingOffKeepsTheSamplerStopped)
{
    // The player's core was made before the setting changed: its sampler is made again.
    ASSERT_NE(globals.config, nullptr);
    globals.config->qs3Sampling = false;
    core->sampler = core->createSampler();
    EXPECT_FALSE(core->vmSampler()->samplingAllowed());
    call("skellan.sampler::startSampling", {});
    EXPECT_FALSE(core->vmSampler()->sampling());
}

TEST_F(SmallNativesTest, TraceIsInertWithoutADebuggerAndTakesOnlyFunctions)
{
    vm::ClassClosure* trace = toplevel->playerClass(Block::ClassId::Trace);
    auto callTrace = [&](const char* name, std::initializer_list<vm::Atom> arguments) {
        std::vector<vm::Atom> argv {trace->toAtom()};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return toplevel->callValue(toplevel->getPublicProperty(trace->toAtom(), text(name)), int32_t(arguments.size()),
                                   argv.data());
    };
    callTrace("setLevel", {core->intToAtom(3), core->intToAtom(2)});
    EXPECT_EQ(core->atomToInt32(callTrace("getLevel", {core->intToAtom(2)})), 0);
    EXPECT_EQ(callTrace("getListener", {}), vm::kNullObjectAtom);

    SilentDebugger debugger;
    core->debugger = &debugger;
    callTrace("setLevel", {core->intToAtom(3), core->intToAtom(2)});
    callTrace("setLevel", {core->intToAtom(1), core->intToAtom(1)});
    EXPECT_EQ(core->atomToInt32(callTrace("getLevel", {core->intToAtom(2)})), 3);
    EXPECT_EQ(core->atomToInt32(callTrace("getLevel", {core->intToAtom(0)})), 1);
    const std::string refused = errorOf([&] { callTrace("setListener", {text("x")->toAtom()}); });
    EXPECT_NE(refused.find("1508"), std::string::npos) << refused;
    EXPECT_TRUE(lastThrownIs(vm::kClassArgumentError));
    const vm::Atom listener = toplevel->resolveDefinition(toplevel->movieDomainEnv(), text("isNaN"));
    callTrace("setListener", {listener});
    EXPECT_EQ(callTrace("getListener", {}), listener);
    callTrace("setListener", {vm::kNullObjectAtom});
    EXPECT_EQ(callTrace("getListener", {}), vm::kNullObjectAtom);
    core->debugger = nullptr;
}

TEST_F(SmallNativesTest, MenusAndEditCommandsBelongToThePrimordialPlayer)
{
    EXPECT_EQ(errorOf([&] { construct(Block::ClassId::NativeMenu, {}); }), "");
    auto* application = static_cast<vm::VMObject*>(vm::atomPointer(construct(Block::ClassId::NativeApplication, {})));
    auto copy = [&] {
        return toplevel->callValue(toplevel->getPublicProperty(application->toAtom(), text("copy")), 0,
                                   std::vector<vm::Atom> {application->toAtom()}.data());
    };
    EXPECT_EQ(copy(), vm::kTrueAtom);
    EXPECT_EQ(services.log, std::vector<std::string> {"edit 10"});

    player::testing::TestPlayer root(manager, collector);
    player->rootPlayer = &root;
    const std::string refused = errorOf([&] { construct(Block::ClassId::NativeMenu, {}); });
    EXPECT_NE(refused.find("3731"), std::string::npos) << refused;
    EXPECT_EQ(copy(), vm::kFalseAtom);
    EXPECT_EQ(services.log.size(), 1u);
    player->rootPlayer = player.get();
}

} // namespace
} // namespace api::testing
