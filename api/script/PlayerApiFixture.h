#pragma once

namespace player {
struct PlayerApiBlock;
}

namespace api {

// The fixture player API block with its native tables, for the player's core to load.
const player::PlayerApiBlock& playerApiFixtureBlock();

} // namespace api
