#pragma once

#include <cstdint>
#include <vector>

namespace vm {

class Namespace;
class String;
class Traits;
struct Multiname;

// How the objects of one class travel in AMF3: the dynamic flag and the
// sealed members, public variables and public accessors with both halves,
// the class's own first, then each base class's. Members are addressed by
// the exact namespace they were declared in.
class Amf3TraitsInfo {
public:
    explicit Amf3TraitsInfo(Traits* traits);

    bool dynamic() const { return dynamic_; }
    uint32_t sealedCount() const { return uint32_t(names_.size()); }
    String* sealedName(uint32_t i) const { return names_[i]; }
    void sealedMember(uint32_t i, Multiname& out) const;

    // The public member of that name in a class, when it declares one.
    static bool findPublicMember(Traits* traits, String* name, Multiname& out);

private:
    bool dynamic_ = true;
    std::vector<String*> names_;
    std::vector<Namespace*> namespaces_;
};

} // namespace vm
