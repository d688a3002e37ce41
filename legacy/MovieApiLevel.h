#pragma once

namespace legacy {

// The API level of a movie's format version: 0 below 10, then version - 9, at most 21.
int apiLevelForFormatVersion(int formatVersion);

}  // namespace legacy
