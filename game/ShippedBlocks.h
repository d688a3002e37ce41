#pragma once

namespace game {

// The compiled blocks this program ships beside its runtime: a movie's compiled-block stub names
// one of them by its digest.
class ShippedBlocks
{
public:
    // Makes the blocks known to the script block reader; once, before any movie plays.
    static void registerAll();
};

} // namespace game
