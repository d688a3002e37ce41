#include "tests/game/GameScriptFixture.h"

#include "GameBlock.h"

#include "game/ShippedBlocks.h"
#include "game/services/ServiceLog.h"

#include "player/core/script/PlayerToplevel.h"

#include "vm/abc/AbcParser.h"

#include <vector>

namespace game::testing {

void GameScriptTest::SetUp()
{
    SystemNativesTest::SetUp();
    storing.host = &store;
    core->systemServices = &storing;
    ServiceLog::clear();
    ShippedBlocks::registerAll();
    enterMovieCode();
    core->handleAbcBlock(GameBlock::stub, 24, &movie, false);
}

void GameScriptTest::TearDown()
{
    vm::AbcParser::setDigestTable(nullptr);
    ServiceLog::clear();
    SystemNativesTest::TearDown();
}

vm::Atom GameScriptTest::definition(const char* name)
{
    return toplevel->resolveDefinition(toplevel->movieDomainEnv(), text(name));
}

vm::Atom GameScriptTest::member(vm::Atom receiver, const char* name)
{
    return toplevel->getPublicProperty(receiver, text(name));
}

vm::Atom GameScriptTest::callMember(vm::Atom receiver, const char* name, std::initializer_list<vm::Atom> arguments)
{
    std::vector<vm::Atom> argv {receiver};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return toplevel->callValue(member(receiver, name), int32_t(arguments.size()), argv.data());
}

} // namespace game::testing
