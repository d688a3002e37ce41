#pragma once

namespace text {

// The script strings of baselines (codes 0-5) and of rotation codes 0-3.
inline constexpr const char* kBaselineNames[] = {"ideographicTop", "ideographicCenter", "ideographicBottom",
                                                 "roman",          "ascent",            "descent"};
inline constexpr const char* kRotationNames[] = {"rotate0", "rotate270", "rotate180", "rotate90"};

} // namespace text
