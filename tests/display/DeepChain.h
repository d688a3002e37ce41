#pragma once

#include "display/SCharacter.h"
#include "display/SObject.h"

#include <cstdint>
#include <utility>

namespace displaytest {

// Far deeper than any thread's stack lets a walk recurse, sanitizers or not.
constexpr int32_t deepChainLength = 100000;

// Empty sprites nested length deep over the parent's other children, as a script's addChild loop leaves
// them; linked by hand, as the tree's checks on each link would take quadratic time. The chain takes
// itself apart without recursing.
struct DeepChain {
    display::SObject* parent;
    display::SObject* top = nullptr;

    explicit DeepChain(display::SObject* parent, int32_t length = deepChainLength) : parent(parent)
    {
        display::SObject** link = &parent->firstChild;
        while (*link)
            link = &(*link)->nextSibling;
        display::SObject* above = parent;
        for (int32_t i = 0; i < length; ++i) {
            auto* node = new display::SObject;
            node->kind = display::SCharacter::Sprite;
            node->flags = display::SObject::Visible;
            node->parent = above;
            node->renderRoot = above->renderRoot;
            *link = node;
            link = &node->firstChild;
            above = node;
            if (!top)
                top = node;
        }
        parent->invalidateChildIndex();
        top->modified(display::SObject::Changed);
    }
    // The tree destroyed the chain along with its parent: nothing is left to unlink.
    void takenDown() { parent = nullptr; }
    ~DeepChain()
    {
        if (!parent)
            return;
        for (display::SObject** link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
            if (*link == top) {
                *link = nullptr;
                break;
            }
        }
        parent->invalidateChildIndex();
        parent->modified(display::SObject::Changed);
        for (display::SObject* node = top; node;)
            delete std::exchange(node, node->firstChild);
    }
    DeepChain(const DeepChain&) = delete;
    DeepChain& operator=(const DeepChain&) = delete;
};

} // namespace displaytest
