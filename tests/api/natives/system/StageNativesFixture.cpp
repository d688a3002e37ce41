#include "tests/api/natives/system/StageNativesFixture.h"

#include "PlayerApiFixtureBlock.h"

#include "display/DisplayList.h"
#include "player/core/CorePlayer.h"
#include "player/core/CorePlayerContent.h"

#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/types/Toplevel.h"

#include <gtest/gtest.h>

#include <vector>

namespace api::testing {

void StageNativesTest::startOnStage(uint8_t version, PlatformFactory* factory)
{
    enterMovieCode();
    const uint8_t header[8] = {'F', 'W', 'S', version, 0xff, 0, 0, 0};
    movie.pushData(header, 8, true);
    movie.setQS3(true);
    player->levels = &movie;
    player->adoptQvmCore(core);
    player->platformFactory = factory;
    stage = static_cast<StageObject*>(core->stage());
    ASSERT_NE(stage, nullptr);
    stage->bindNode(player->movieContent().mainList().root());
}

void StageNativesTest::TearDown()
{
    if (stage)
        stage->unbindNode();
    leaveMovieCode();
    player->platformFactory = nullptr;
    player->adoptQvmCore(nullptr);
    player->levels = nullptr;
    core = nullptr;
    SystemNativesTest::TearDown();
}

vm::Atom StageNativesTest::get(vm::Atom object, const char* name)
{
    return toplevel->getPublicProperty(object, text(name));
}

void StageNativesTest::set(vm::Atom object, const char* name, vm::Atom value)
{
    toplevel->setPublicProperty(object, text(name), value);
}

vm::Atom StageNativesTest::invoke(vm::Atom object, const char* method, std::initializer_list<vm::Atom> arguments)
{
    std::vector<vm::Atom> argv {object};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return toplevel->callValue(get(object, method), int32_t(arguments.size()), argv.data());
}

vm::Atom StageNativesTest::keyEvent(const char* type, int32_t keyCode)
{
    return construct(PlayerApiFixtureBlock::ClassId::KeyboardEvent,
                     {text(type)->toAtom(), vm::kTrueAtom, vm::kTrueAtom, core->intToAtom(0), core->intToAtom(keyCode)});
}

void StageNativesTest::listen(vm::Atom target, const char* type, int32_t priority, std::function<void(vm::Atom event)> heard)
{
    vm::VMObject* listener = scriptFunction([heard](int32_t, vm::Atom* argv) { heard(argv[1]); });
    invoke(target, "addEventListener", {text(type)->toAtom(), listener->toAtom(), vm::kFalseAtom, core->intToAtom(priority)});
}

} // namespace api::testing
