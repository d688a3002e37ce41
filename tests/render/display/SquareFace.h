#pragma once

#include "display/FontFace.h"

#include <vector>

namespace displaytest {

// A face whose every glyph is the em square from the baseline up, drawn clockwise as fonts draw
// their outer contours.
class SquareFace final : public display::FontFace {
public:
    bool glyphForCode(uint32_t, uint16_t& glyph) override
    {
        glyph = 1;
        return true;
    }
    bool outline(uint16_t, const int32_t m[4], std::vector<display::OutlineCommand>& out) override
    {
        auto at = [&](int32_t u, int32_t v) {
            return display::SPOINT{int32_t((int64_t(m[0]) * u + int64_t(m[2]) * v) >> 16),
                                   int32_t((int64_t(m[1]) * u + int64_t(m[3]) * v) >> 16)};
        };
        const int32_t one = 0x10000;
        const display::SPOINT corners[] = {at(0, 0), at(0, one), at(one, one), at(one, 0), at(0, 0)};
        for (size_t k = 0; k < 5; ++k) {
            display::OutlineCommand command;
            command.kind = k == 0 ? display::OutlineCommand::Move : display::OutlineCommand::Line;
            command.point = corners[k];
            out.push_back(command);
        }
        return true;
    }
    uint32_t glyphCount() override { return 2; }
};

} // namespace displaytest
