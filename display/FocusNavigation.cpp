// Keyboard focus order: which objects take part and the order Tab visits them in.

#include "display/FocusNavigation.h"

#include "display/DisplayList.h"
#include "display/DisplayTree.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptObjectQueries.h"

#include <algorithm>

namespace display {

namespace {

bool legacyBool(const SObject& o, const char* name, bool fallback)
{
    ScriptObjectQueries* queries = o.scriptQueries();
    return queries ? queries->legacyBoolProperty(o, name, fallback) : fallback;
}

} // namespace

bool SObject::isTabEnabled(int32_t* tabIndex) const
{
    if (tabIndex)
        *tabIndex = -1;
    bool enabled = false;
    const int32_t index = aux().tabIndex;
    switch (kind) {
    case SCharacter::Button:
    case SCharacter::EditText:
        enabled = legacyBool(*this, "tabEnabled", true);
        break;
    case SCharacter::Sprite:
    case SCharacter::RuntimePlaceholder:
        if (hasButtonHandlers())
            enabled = legacyBool(*this, "tabEnabled", true);
        else
            enabled = (index != -1 || legacyBool(*this, "tabEnabled", false)) && legacyBool(*this, "tabEnabled", true);
        break;
    default:
        return false;
    }
    const DisplayList* list = displayList();
    if (tabIndex && !(list && list->root() == this))
        *tabIndex = index;
    return enabled;
}

int32_t collectTabObjects(SObject* container, bool& indexed, std::vector<SObject*>& list)
{
    for (SObject* child = container ? container->firstChild : nullptr; child; child = child->nextSibling) {
        int32_t index = -1;
        const bool enabled = child->isTabEnabled(&index);
        if (child->aux().tabIndex != -1 && !indexed) {
            indexed = true;
            list.clear();
        }
        if (!(child->flags & SObject::Visible))
            continue;
        if (enabled && (!indexed || index != -1))
            list.push_back(child);
        const int32_t k = child->kind;
        const bool descend = k == SCharacter::Button ? false
                             : (k == SCharacter::Sprite || k == SCharacter::RuntimePlaceholder || k == SCharacter::RootPlaceholder)
                                 ? legacyBool(*child, "tabChildren", true)
                                 : true;
        if (descend)
            collectTabObjects(child, indexed, list);
    }
    return int32_t(list.size());
}

std::vector<DisplayList::TabEntry> DisplayList::buildTabOrder()
{
    calc();
    bool indexed = false;
    std::vector<SObject*> objects;
    objects.reserve(128);
    collectTabObjects(root_, indexed, objects);
    std::vector<TabEntry> order;
    bool fromIndex = false;
    for (SObject* object : objects) {
        TabEntry entry;
        entry.object = object;
        // A button's bounds are those of the state it shows.
        MATRIX m;
        entry.rect = object->deviceMatrix(m) ? object->subtreeBounds(m) : object->deviceBounds;
        const int32_t index = object->aux().tabIndex;
        if (index != -1) {
            entry.key = index;
            fromIndex = true;
        } else {
            entry.key = entry.rect.xmin / 3 + 2 * entry.rect.ymin;
        }
        order.push_back(entry);
    }
    std::stable_sort(order.begin(), order.end(), [](const TabEntry& a, const TabEntry& b) { return a.key < b.key; });
    if (indexed || fromIndex) {
        for (size_t i = 0; i < order.size(); ++i)
            order[i].key = int32_t(i);
    }
    return order;
}

} // namespace display
