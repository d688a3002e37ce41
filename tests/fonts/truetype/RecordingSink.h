#pragma once

#include "fonts/scaler/OutlineSink.h"

#include <vector>

namespace fonts::testing {

// Keeps every element the TrueType driver delivers.
struct RecordingSink : OutlineSink
{
    std::vector<OutlineElement> elements;

    RecordingSink()
    {
        move = line = quadratic = cubic = [](OutlineSink* self, const OutlineElement* e) {
            static_cast<RecordingSink*>(self)->elements.push_back(*e);
        };
        box = FixedBox{};
        winding = WindingAccumulator{};
    }
    int count(int32_t operation) const
    {
        int n = 0;
        for (const auto& e : elements)
            n += e.operation == operation;
        return n;
    }
};

} // namespace fonts::testing
