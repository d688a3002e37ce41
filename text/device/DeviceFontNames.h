#pragma once

namespace text {

// The device font that a generic or Japanese font name stands for ("_sans" is "Helvetica"),
// compared with ASCII letters folded; any other name is returned as it is.
const char* mapDeviceFontName(const char* name);
// The same for the text-engine classes, where "_sans" is "Arial".
const char* mapEngineFontName(const char* name);

} // namespace text
