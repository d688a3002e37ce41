#pragma once

#include <cstdint>
#include <vector>

namespace display {

class SObject;

// The container's tab-enabled descendants in child-list order. The first object with a tab index
// met anywhere, visible or not, switches the walk to indexed mode: the list restarts and only
// objects with tab indexes join it. Returns the list's length.
int32_t collectTabObjects(SObject* container, bool& indexed, std::vector<SObject*>& list);

} // namespace display
