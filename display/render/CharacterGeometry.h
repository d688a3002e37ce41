#pragma once

namespace display {

// What a GPU renderer keeps of a character's drawing (its tessellated shapes). The character owns
// it, so that it goes with the character; a renderer that drops it first takes it back.
class CharacterGeometry {
public:
    virtual ~CharacterGeometry() = default;
    // The renderer that built it: another renderer builds its own.
    virtual const void* owner() const = 0;
};

} // namespace display
