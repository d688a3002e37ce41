#include "AbcTestReader.h"

#include <cstring>

namespace tools {

namespace {

class Cursor {
public:
    explicit Cursor(const std::vector<uint8_t>& b) : bytes_(b) {}
    uint8_t u8() {
        if (at_ >= bytes_.size()) throw std::out_of_range("read past the end");
        return bytes_[at_++];
    }
    uint16_t u16() {
        uint16_t lo = u8();
        return static_cast<uint16_t>(lo | (u8() << 8));
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            uint8_t b = u8();
            v |= static_cast<uint32_t>(b & 0x7F) << shift;
            if (!(b & 0x80)) return v;
        }
        throw std::runtime_error("u32 longer than 5 bytes");
    }
    uint32_t u30() {
        uint32_t v = u32();
        if (v >= (1u << 30)) throw std::runtime_error("u30 out of range");
        return v;
    }
    double d64() {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(u8()) << (8 * i);
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
    std::string string() {
        uint32_t n = u30();
        if (at_ + n > bytes_.size()) throw std::out_of_range("string past the end");
        std::string s(bytes_.begin() + at_, bytes_.begin() + at_ + n);
        at_ += n;
        return s;
    }
    bool atEnd() const { return at_ == bytes_.size(); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

std::vector<AbcTestBlock::Trait> readTraits(Cursor& c) {
    std::vector<AbcTestBlock::Trait> traits(c.u30());
    for (auto& t : traits) {
        t.name = c.u30();
        t.kind = c.u8();
        switch (t.kind & 0x0F) {
        case 0:
        case 6:
            t.slotOrDisp = c.u30();
            t.typeOrIndex = c.u30();
            t.valueIndex = c.u30();
            if (t.valueIndex) t.valueKind = c.u8();
            break;
        case 1:
        case 2:
        case 3:
        case 4:
            t.slotOrDisp = c.u30();
            t.typeOrIndex = c.u30();
            break;
        default: throw std::runtime_error("bad trait kind");
        }
        if (t.kind & 0x40) {
            t.metadata.resize(c.u30());
            for (auto& m : t.metadata) m = c.u30();
        }
    }
    return traits;
}

} // namespace

AbcTestBlock AbcTestBlock::read(const std::vector<uint8_t>& bytes) {
    AbcTestBlock b;
    Cursor c(bytes);
    b.minor = c.u16();
    b.major = c.u16();
    for (uint32_t n = c.u30(), i = 1; i < n; ++i) b.ints.push_back(static_cast<int32_t>(c.u32()));
    for (uint32_t n = c.u30(), i = 1; i < n; ++i) b.uints.push_back(c.u32());
    for (uint32_t n = c.u30(), i = 1; i < n; ++i) b.doubles.push_back(c.d64());
    for (uint32_t n = c.u30(), i = 1; i < n; ++i) b.strings.push_back(c.string());
    for (uint32_t n = c.u30(), i = 1; i < n; ++i) {
        Namespace ns;
        ns.kind = c.u8();
        ns.name = c.u30();
        b.namespaces.push_back(ns);
    }
    for (uint32_t n = c.u30(), i = 1; i < n; ++i) {
        std::vector<uint32_t> set(c.u30());
        for (auto& m : set) m = c.u30();
        b.nsSets.push_back(set);
    }
    for (uint32_t n = c.u30(), i = 1; i < n; ++i) {
        Multiname m;
        m.kind = c.u8();
        switch (m.kind) {
        case 0x07:
        case 0x0D:
            m.ns = c.u30();
            m.name = c.u30();
            break;
        case 0x09:
        case 0x0E:
            m.name = c.u30();
            m.ns = c.u30();
            break;
        case 0x1D:
            m.base = c.u30();
            if (c.u30() != 1) throw std::runtime_error("type name with more than one parameter");
            m.parameter = c.u30();
            break;
        default: throw std::runtime_error("multiname kind the generator does not write");
        }
        b.multinames.push_back(m);
    }
    b.methods.resize(c.u30());
    for (auto& m : b.methods) {
        uint32_t params = c.u30();
        m.returnType = c.u30();
        for (uint32_t i = 0; i < params; ++i) m.paramTypes.push_back(c.u30());
        m.name = c.u30();
        m.flags = c.u8();
        if (m.flags & 0x08) {
            uint32_t count = c.u30();
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t index = c.u30();
                m.optional.emplace_back(index, c.u8());
            }
        }
        if (m.flags & 0x80)
            for (uint32_t i = 0; i < params; ++i) c.u30();
    }
    b.metadata.resize(c.u30());
    for (auto& m : b.metadata) {
        m.name = c.u30();
        m.items.resize(c.u30());
        for (auto& [k, v] : m.items) {
            k = c.u30();
            v = c.u30();
        }
    }
    b.instances.resize(c.u30());
    for (auto& inst : b.instances) {
        inst.name = c.u30();
        inst.superName = c.u30();
        inst.flags = c.u8();
        if (inst.flags & 0x08) inst.protectedNs = c.u30();
        inst.interfaces.resize(c.u30());
        for (auto& i : inst.interfaces) i = c.u30();
        inst.iinit = c.u30();
        inst.traits = readTraits(c);
    }
    b.classes.resize(b.instances.size());
    for (auto& cls : b.classes) {
        cls.cinit = c.u30();
        cls.traits = readTraits(c);
    }
    b.scripts.resize(c.u30());
    for (auto& s : b.scripts) {
        s.init = c.u30();
        s.traits = readTraits(c);
    }
    b.bodyCount = c.u30();
    b.bodies.resize(b.bodyCount);
    for (auto& body : b.bodies) {
        body.method = c.u30();
        for (uint32_t& limit : body.limits) limit = c.u30();
        body.code.resize(c.u30());
        for (uint8_t& byte : body.code) byte = c.u8();
        body.handlerCount = c.u30();
        for (uint32_t i = 0; i < body.handlerCount * 5; ++i) c.u30();
        body.traits = readTraits(c);
    }
    if (!c.atEnd()) throw std::runtime_error("bytes after the last section");
    return b;
}

std::string AbcTestBlock::qname(uint32_t multiname) const {
    const Multiname& m = multinames.at(multiname);
    if (m.kind != 0x07) throw std::runtime_error("not a qname");
    return strings.at(namespaces.at(m.ns).name) + "::" + strings.at(m.name);
}

uint32_t AbcTestBlock::multinameNamed(const std::string& name) const {
    for (size_t i = 1; i < multinames.size(); ++i)
        if (multinames[i].kind != 0x1D && strings.at(multinames[i].name) == name) return static_cast<uint32_t>(i);
    return 0;
}

} // namespace tools
