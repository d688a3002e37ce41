#pragma once

namespace vm {

// Whether the benchmark block's compiled bodies run in their form with line marks.
extern bool benchLineMarks;

} // namespace vm
