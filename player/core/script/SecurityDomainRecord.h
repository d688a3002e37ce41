#pragma once

namespace vm {
class VMObject;
}

namespace player {

// The part of a security domain that its script face needs: the one SecurityDomain object
// made for it, and the switch that lets exactly that construction through.
struct SecurityDomainRecord
{
    // Counted; cleared by the object's destructor, so a later request makes a new one.
    vm::VMObject* scriptObject = nullptr;
    bool constructionPermitted = false;
};

} // namespace player
