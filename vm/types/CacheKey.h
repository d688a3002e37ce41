#pragma once

#include <cstdint>

namespace vm {

// A key that no other type or method ever gets, in any core of any thread: call-site caches keep
// it instead of a pointer, so a cache never matches a record that was freed and whose address was
// given to another. 0 is no one's key, so an empty cache matches none.
uint64_t newCacheKey();

} // namespace vm
