#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace tools {

// An independent reading of the block format, strict about the layout, for checking the
// generator's output: every field is decoded and the block must end exactly after its bodies.
struct AbcTestBlock {
    struct Namespace {
        uint8_t kind = 0;
        uint32_t name = 0;
    };
    struct Multiname {
        uint8_t kind = 0;
        uint32_t ns = 0;  // namespace index (qname) or namespace-set index (multiname)
        uint32_t name = 0;
        uint32_t base = 0;
        uint32_t parameter = 0;
    };
    struct Method {
        uint32_t returnType = 0;
        std::vector<uint32_t> paramTypes;
        uint32_t name = 0;
        uint8_t flags = 0;
        std::vector<std::pair<uint32_t, uint8_t>> optional;
    };
    struct Metadata {
        uint32_t name = 0;
        std::vector<std::pair<uint32_t, uint32_t>> items;
    };
    struct Trait {
        uint32_t name = 0;
        uint8_t kind = 0;  // the whole kind byte
        uint32_t slotOrDisp = 0;
        uint32_t typeOrIndex = 0;  // slot type, method id or class id
        uint32_t valueIndex = 0;
        uint8_t valueKind = 0;
        std::vector<uint32_t> metadata;
    };
    struct Instance {
        uint32_t name = 0;
        uint32_t superName = 0;
        uint8_t flags = 0;
        uint32_t protectedNs = 0;
        std::vector<uint32_t> interfaces;
        uint32_t iinit = 0;
        std::vector<Trait> traits;
    };
    struct Class {
        uint32_t cinit = 0;
        std::vector<Trait> traits;
    };
    struct Script {
        uint32_t init = 0;
        std::vector<Trait> traits;
    };
    struct Body {
        uint32_t method = 0;
        uint32_t limits[4] = {};  // max stack, locals, initial and max scope depth
        std::vector<uint8_t> code;
        uint32_t handlerCount = 0;
        std::vector<Trait> traits;  // the activation's
    };

    uint16_t minor = 0, major = 0;
    std::vector<int32_t> ints{0};
    std::vector<uint32_t> uints{0};
    std::vector<double> doubles{0};
    std::vector<std::string> strings{""};
    std::vector<Namespace> namespaces{{}};
    std::vector<std::vector<uint32_t>> nsSets{{}};
    std::vector<Multiname> multinames{{}};
    std::vector<Method> methods;
    std::vector<Metadata> metadata;
    std::vector<Instance> instances;
    std::vector<Class> classes;
    std::vector<Script> scripts;
    uint32_t bodyCount = 0;
    std::vector<Body> bodies;

    static AbcTestBlock read(const std::vector<uint8_t>& bytes);

    // "uri::name" of a qname multiname (the URI bytes as stored, API mark included).
    std::string qname(uint32_t multiname) const;
    // Index of the multiname whose name string is `name` (first one); 0 when none.
    uint32_t multinameNamed(const std::string& name) const;
};

} // namespace tools
