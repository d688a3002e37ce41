#include "extensions/StaticExtensionTable.h"

#include <cstring>

namespace extensions {

void* lookupStaticSymbol(const StaticExtensionSymbol* table, const char* name)
{
    if (!name || !table)
        return nullptr;
    // Whole names: two long names that share a prefix are different extensions.
    for (const StaticExtensionSymbol* entry = table; entry->name; ++entry) {
        if (std::strcmp(entry->name, name) == 0)
            return entry->function;
    }
    return nullptr;
}

} // namespace extensions
