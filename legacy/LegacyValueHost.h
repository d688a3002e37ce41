#pragma once

#include <cstdint>

#include "legacy/ScriptAtom.h"

namespace legacy {

// What the value conversions need of the running player: the version rules of the code that
// runs, number conversion, text of strings and objects, and the name table.
class LegacyValueHost {
public:
    virtual ~LegacyValueHost() = default;

    // The movie whose rules govern running code has format version 7 or later.
    virtual bool versionSevenRules() const = 0;
    // The running legacy action block has a content version below 5.
    virtual bool versionFourRules() const = 0;
    virtual double toNumber(ScriptAtom value) = 0;
    // New C texts below are the caller's to free with the system allocator; null means none.
    // The dot-syntax target path of a display-object reference.
    virtual char* targetPath(ScriptAtom displayObject) = 0;
    // The primitive value of a String wrapper object, in the content's 8-bit encoding.
    virtual char* stringWrapperText(ScriptAtom object) = 0;
    // Calls the object's "toString" with no arguments; a script fault is the host's to report.
    virtual ScriptAtom callToString(ScriptAtom object) = 0;
    virtual bool isFunction(ScriptAtom object) = 0;
    // The 8-bit copy of a string or name (null for the empty string).
    virtual char* multiByteString(ScriptAtom text) = 0;
    // The case-folded twin a name links to.
    virtual const void* foldedKey(ScriptAtom name) = 0;
};

}  // namespace legacy
