#pragma once

#include <string>

namespace vm {
class String;
}

namespace api {

// Whether a file promise's relativePath may name a file under the folder it is dropped in: a
// text without "..", not absolute, without backslashes or NUL characters. Both the script check
// and the natives that keep promises ask this one rule.
bool isSafeFilePromisePath(const std::u16string& path);
bool isSafeFilePromisePath(vm::String* path);

} // namespace api
