#include "game/ShippedBlocks.h"

#include "GameBlock.h"

#include "vm/abc/AbcParser.h"

namespace game {

void ShippedBlocks::registerAll()
{
    static vm::CompiledBlockDescriptor* const blocks[] = {&GameBlock::descriptor, nullptr};
    vm::AbcParser::setDigestTable(blocks);
}

} // namespace game
