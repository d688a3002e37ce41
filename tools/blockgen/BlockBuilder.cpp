#include "tools/blockgen/BlockBuilder.h"

#include "tools/blockgen/AbcWriter.h"
#include "tools/blockgen/ApiVersions.h"
#include "tools/blockgen/AsmParser.h"
#include "tools/blockgen/DeclError.h"
#include "tools/blockgen/Sha1.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>

namespace tools {

namespace {

// Namespace kind bytes of the block format.
constexpr uint8_t kNsPrivate = 0x05;
constexpr uint8_t kNsNamespace = 0x08;
constexpr uint8_t kNsPackage = 0x16;
constexpr uint8_t kNsInternal = 0x17;
constexpr uint8_t kNsProtected = 0x18;
constexpr uint8_t kNsStaticProtected = 0x1A;

// Multiname kinds.
constexpr uint8_t kQName = 0x07;
constexpr uint8_t kMultiname = 0x09;
constexpr uint8_t kTypeName = 0x1D;

// Constant value kinds.
constexpr uint8_t kValueUndefined = 0x00;
constexpr uint8_t kValueString = 0x01;
constexpr uint8_t kValueInt = 0x03;
constexpr uint8_t kValueUInt = 0x04;
constexpr uint8_t kValueDouble = 0x06;
constexpr uint8_t kValueFalse = 0x0A;
constexpr uint8_t kValueTrue = 0x0B;
constexpr uint8_t kValueNull = 0x0C;

// Trait kinds and attribute bits.
constexpr uint8_t kTraitSlot = 0;
constexpr uint8_t kTraitMethod = 1;
constexpr uint8_t kTraitGetter = 2;
constexpr uint8_t kTraitSetter = 3;
constexpr uint8_t kTraitClass = 4;
constexpr uint8_t kTraitConst = 6;
constexpr uint8_t kTraitFinal = 0x10;
constexpr uint8_t kTraitOverride = 0x20;
constexpr uint8_t kTraitMetadata = 0x40;

// The one instruction of an activation-carrying body.
constexpr uint8_t kOpReturnVoid = 0x47;

// Method and instance flags.
constexpr uint8_t kMethodArguments = 0x01;
constexpr uint8_t kMethodActivation = 0x02;
constexpr uint8_t kMethodRest = 0x04;
constexpr uint8_t kMethodOptional = 0x08;
constexpr uint8_t kMethodNative = 0x20;
constexpr uint8_t kInstanceSealed = 0x01;
constexpr uint8_t kInstanceFinal = 0x02;
constexpr uint8_t kInstanceInterface = 0x04;
constexpr uint8_t kInstanceProtectedNs = 0x08;

// Pinned class ids stay below this; the block holds one class entry per id up to the highest.
constexpr unsigned long kMaxPinnedId = 65535;

// The script of methods that belong to no declaration file (the reserved placeholders).
constexpr uint32_t kNoScript = UINT32_MAX;

[[noreturn]] void fail(const DeclPos& pos, const std::string& message) {
    throw DeclError(pos.file ? *pos.file : std::string("<block>"), pos.line, message);
}

std::string qualified(const std::string& package, const std::string& name) {
    return package.empty() ? name : package + "::" + name;
}

std::string identifierOf(const std::string& text) {
    std::string out;
    for (char c : text) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_') ? c : '_';
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out = "_" + out;
    return out;
}

std::string fileStem(const std::string& path) {
    size_t slash = path.find_last_of('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.find('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

struct TypeInfo {
    std::string package;
    std::string name;
    enum class Access { Public, Internal, Private } access = Access::Public;
    int script = -1;  // file index of the declaring script for private types; -1 for references
    const DeclDefinition* def = nullptr;
    const DeclFile* refFile = nullptr;  // the declaring file of a reference type
    bool inBlock = false;
    bool isInterface = false;
    bool isFinal = false;
    int plan = -1;  // index of the class plan of an in-block type
};

struct ClassPlan {
    const DeclDefinition* def = nullptr;
    int file = 0;
    TypeInfo* type = nullptr;
    uint32_t classId = 0;
    uint32_t nameMultiname = 0;
    uint32_t privateNs = 0;
    uint32_t protectedNs = 0;
    uint32_t interfaceNs = 0;
    std::string cppPrefix;
    std::vector<uint8_t> instanceEntry;
    std::vector<uint8_t> classEntry;
};

// The constant pools, filled on first use and written in index order.
class Pools {
public:
    uint32_t string(const std::string& s) {
        auto it = strings_.find(s);
        if (it != strings_.end()) return it->second;
        stringList_.push_back(s);
        return strings_[s] = static_cast<uint32_t>(stringList_.size());
    }
    uint32_t ns(uint8_t kind, const std::string& uri) {
        uint32_t name = (kind == kNsPrivate && uri.empty()) ? 0 : string(uri);
        auto key = std::make_pair(kind, name);
        auto it = namespaces_.find(key);
        if (it != namespaces_.end()) return it->second;
        nsList_.push_back(key);
        return namespaces_[key] = static_cast<uint32_t>(nsList_.size());
    }
    // Private namespaces stay distinct even with equal URIs.
    uint32_t privateNs() {
        nsList_.push_back({kNsPrivate, 0});
        return static_cast<uint32_t>(nsList_.size());
    }
    uint32_t nsSet(const std::vector<uint32_t>& members) {
        auto it = nsSets_.find(members);
        if (it != nsSets_.end()) return it->second;
        nsSetList_.push_back(members);
        return nsSets_[members] = static_cast<uint32_t>(nsSetList_.size());
    }
    uint32_t multiname(const std::vector<uint8_t>& entry) {
        auto it = multinames_.find(entry);
        if (it != multinames_.end()) return it->second;
        multinameList_.push_back(entry);
        return multinames_[entry] = static_cast<uint32_t>(multinameList_.size());
    }
    uint32_t qname(uint32_t ns, const std::string& name) {
        AbcWriter w;
        w.u8(kQName);
        w.u30(ns);
        w.u30(string(name));
        return multiname(w.bytes());
    }
    uint32_t integer(int32_t v) { return intern(ints_, intList_, v); }
    uint32_t uinteger(uint32_t v) { return intern(uints_, uintList_, v); }
    uint32_t dbl(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, 8);
        auto it = doubles_.find(bits);
        if (it != doubles_.end()) return it->second;
        doubleList_.push_back(v);
        return doubles_[bits] = static_cast<uint32_t>(doubleList_.size());
    }
    uint32_t metadata(const std::vector<uint8_t>& entry) {
        auto it = metadata_.find(entry);
        if (it != metadata_.end()) return it->second;
        metadataList_.push_back(entry);
        return metadata_[entry] = static_cast<uint32_t>(metadataList_.size() - 1);
    }

    void writeConstants(AbcWriter& w) const {
        w.u30(count(intList_));
        for (int32_t v : intList_) w.s32(v);
        w.u30(count(uintList_));
        for (uint32_t v : uintList_) w.u32(v);
        w.u30(count(doubleList_));
        for (double v : doubleList_) w.d64(v);
        w.u30(count(stringList_));
        for (const std::string& s : stringList_) w.string(s);
        w.u30(count(nsList_));
        for (const auto& [kind, name] : nsList_) {
            w.u8(kind);
            w.u30(name);
        }
        w.u30(count(nsSetList_));
        for (const auto& set : nsSetList_) {
            w.u30(static_cast<uint32_t>(set.size()));
            for (uint32_t m : set) w.u30(m);
        }
        w.u30(count(multinameList_));
        for (const auto& entry : multinameList_) w.append(entry);
    }
    void writeMetadata(AbcWriter& w) const {
        w.u30(static_cast<uint32_t>(metadataList_.size()));
        for (const auto& entry : metadataList_) w.append(entry);
    }

private:
    // Byte-wise order by hand: GCC 12's inlined std::vector comparison warns of an impossible
    // memcmp bound (-Wstringop-overread) in optimised builds.
    struct BytesLess {
        bool operator()(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) const {
            size_t common = std::min(a.size(), b.size());
            int order = common ? std::memcmp(a.data(), b.data(), common) : 0;
            return order ? order < 0 : a.size() < b.size();
        }
    };
    template <typename T>
    static uint32_t count(const std::vector<T>& list) {
        return list.empty() ? 0 : static_cast<uint32_t>(list.size() + 1);
    }
    template <typename T>
    static uint32_t intern(std::map<T, uint32_t>& map, std::vector<T>& list, T v) {
        auto it = map.find(v);
        if (it != map.end()) return it->second;
        list.push_back(v);
        return map[v] = static_cast<uint32_t>(list.size());
    }

    std::map<std::string, uint32_t> strings_;
    std::vector<std::string> stringList_;
    std::map<std::pair<uint8_t, uint32_t>, uint32_t> namespaces_;
    std::vector<std::pair<uint8_t, uint32_t>> nsList_;
    std::map<std::vector<uint32_t>, uint32_t> nsSets_;
    std::vector<std::vector<uint32_t>> nsSetList_;
    std::map<std::vector<uint8_t>, uint32_t, BytesLess> multinames_;
    std::vector<std::vector<uint8_t>> multinameList_;
    std::map<int32_t, uint32_t> ints_;
    std::vector<int32_t> intList_;
    std::map<uint32_t, uint32_t> uints_;
    std::vector<uint32_t> uintList_;
    std::map<uint64_t, uint32_t> doubles_;
    std::vector<double> doubleList_;
    std::map<std::vector<uint8_t>, uint32_t, BytesLess> metadata_;
    std::vector<std::vector<uint8_t>> metadataList_;
};

struct ResolvedType {
    uint32_t multiname = 0;  // 0: the any type
    MachineType machine = MachineType::Atom;
    const TypeInfo* info = nullptr;
};

// Directives that the generator consumes instead of writing them into the block.
struct Directives {
    std::vector<int> apiIndexes;
    const DeclMetadata* native = nullptr;
    bool arguments = false;  // [arguments]: the body reads the arguments object
    const DeclMetadata* activation = nullptr;  // [activation(...)]: the locals closures capture
    bool writtenClassInit = false;  // [staticInit]: the class initializer is written by hand
};

class Builder {
public:
    Builder(const BlockOptions& options, const std::vector<DeclFile>& scripts, const std::vector<DeclFile>& refs)
        : options_(options), scripts_(scripts), refs_(refs) {}

    BuiltBlock run() {
        for (size_t f = 0; f < scripts_.size(); ++f) registerFile(scripts_[f], static_cast<int>(f), true);
        for (const DeclFile& ref : refs_) registerFile(ref, -1, false);
        orderScripts();
        orderClasses();
        for (int f : scriptOrder_) buildScript(f);
        buildReservedClasses();
        return finish();
    }

private:
    const BlockOptions& options_;
    const std::vector<DeclFile>& scripts_;
    const std::vector<DeclFile>& refs_;
    Pools pools_;
    BuiltBlock out_;

    std::vector<std::unique_ptr<TypeInfo>> types_;
    std::map<std::string, std::map<std::string, std::vector<TypeInfo*>>> byPackage_;
    std::map<int, std::map<std::string, TypeInfo*>> privateTypes_;
    std::map<std::string, std::pair<std::string, DeclPos>> userNamespaces_;  // name -> uri
    std::map<int, uint32_t> scriptPrivateNs_;
    std::vector<ClassPlan> plans_;
    std::map<const DeclDefinition*, int> planOfDefinition_;
    std::vector<int> classOrder_;  // plan indexes by class id; -1 for an id reserved by the pinned table
    std::map<uint32_t, std::pair<std::vector<uint8_t>, std::vector<uint8_t>>> reservedEntries_;  // by class id
    std::vector<int> scriptOrder_;  // file indexes by script id
    std::map<int, uint32_t> scriptIdOfFile_;
    AbcWriter methods_;
    std::vector<AbcWriter> scriptEntries_;
    // Methods with byte-code bodies ("= asm"), assembled once every other constant is interned.
    struct AsmBody {
        uint32_t method;
        const FunctionDecl* function;
        DeclPos pos;
    };
    std::vector<AsmBody> asmBodies_;
    // Methods with activations ("[activation(...)]"): a returnvoid body carrying the activation's
    // slot traits, since the VM makes activations from a method body's traits.
    struct ActivationBody {
        uint32_t method;
        const DeclMetadata* locals;
        int file;
    };
    std::vector<ActivationBody> activationBodies_;
    std::set<std::string> bodyNames_;
    std::set<std::string> versionedUris_;

    int currentFile_ = 0;
    // While set, names are looked up as the reference file that declares them sees them.
    const DeclFile* refContext_ = nullptr;

    const DeclFile& contextFile() const { return refContext_ ? *refContext_ : scripts_[currentFile_]; }

    // ---- registration -------------------------------------------------------------------

    void registerFile(const DeclFile& file, int index, bool inBlock) {
        for (const DeclDefinition& def : file.definitions) {
            if (def.kind == DeclDefinition::Kind::Namespace) {
                if (!inBlock && def.attributes.access != "public") continue;
                std::string uri = def.ns.uri ? *def.ns.uri : (def.package.empty() ? def.ns.name : def.package + ":" + def.ns.name);
                auto it = userNamespaces_.find(def.ns.name);
                if (it != userNamespaces_.end() && it->second.first != uri)
                    fail(def.pos, "namespace " + def.ns.name + " is already declared with the URI \"" + it->second.first +
                                      "\" at " + *it->second.second.file + ":" + std::to_string(it->second.second.line));
                userNamespaces_[def.ns.name] = {uri, def.pos};
                continue;
            }
            if (def.kind != DeclDefinition::Kind::Class) continue;
            auto type = std::make_unique<TypeInfo>();
            type->package = def.package;
            type->name = def.classDecl->name;
            type->def = &def;
            type->inBlock = inBlock;
            if (!inBlock) type->refFile = &file;
            type->isInterface = def.classDecl->isInterface;
            type->isFinal = def.attributes.isFinal;
            const std::string& access = def.attributes.access;
            if (access == "private") {
                type->access = TypeInfo::Access::Private;
            } else if (access == "public") {
                type->access = TypeInfo::Access::Public;
            } else if (access.empty() || access == "internal") {
                type->access = TypeInfo::Access::Internal;
            } else {
                fail(def.pos, "a class is public, internal or private, not in namespace " + access);
            }
            if (!inBlock && type->access != TypeInfo::Access::Public) continue;
            if (type->access == TypeInfo::Access::Private) {
                type->script = index;
                auto& slot = privateTypes_[index][type->name];
                if (slot) fail(def.pos, "class " + type->name + " is declared twice in this script");
                slot = type.get();
            } else {
                auto& list = byPackage_[type->package][type->name];
                if (!list.empty()) {
                    const DeclPos& p = list.front()->def->pos;
                    fail(def.pos, "class " + qualified(type->package, type->name) + " is already declared at " + *p.file +
                                      ":" + std::to_string(p.line));
                }
                list.push_back(type.get());
            }
            if (inBlock) {
                ClassPlan plan;
                plan.def = &def;
                plan.file = index;
                plan.type = type.get();
                type->plan = static_cast<int>(plans_.size());
                planOfDefinition_[&def] = type->plan;
                plans_.push_back(std::move(plan));
            }
            types_.push_back(std::move(type));
        }
    }

    void orderScripts() {
        int main = options_.mainScript;
        for (int f = 0; f < static_cast<int>(scripts_.size()); ++f)
            if (f != main) scriptOrder_.push_back(f);
        if (main >= 0) scriptOrder_.push_back(main);
        // The stem names the script's ids and bodies in C++, so it must be an identifier and unique.
        std::map<std::string, int> stems;
        for (size_t i = 0; i < scriptOrder_.size(); ++i) {
            const DeclFile& file = scripts_[scriptOrder_[i]];
            std::string stem = fileStem(*file.path);
            DeclPos pos{file.path.get(), 1};
            if (stem.empty() || !std::isalpha(static_cast<unsigned char>(stem[0])) || identifierOf(stem) != stem)
                fail(pos, "a declaration file is named by an identifier (letters, digits, _), not \"" + stem + "\"");
            if (stems.count(stem)) fail(pos, "two declaration files of the block are named " + stem);
            stems[stem] = scriptOrder_[i];
            out_.scriptIds.push_back({stem, static_cast<uint32_t>(i)});
            scriptIdOfFile_[scriptOrder_[i]] = static_cast<uint32_t>(i);
        }
    }

    // Class ids: the main script's classes first, then the others by file; a class moves behind
    // the in-block types it extends or implements, since the parser resolves them by then.
    void orderClasses() {
        std::vector<int> wanted;
        int main = options_.mainScript;
        for (size_t p = 0; p < plans_.size(); ++p)
            if (plans_[p].file == main) wanted.push_back(static_cast<int>(p));
        for (size_t p = 0; p < plans_.size(); ++p)
            if (plans_[p].file != main) wanted.push_back(static_cast<int>(p));

        std::vector<std::vector<int>> deps(plans_.size());
        for (size_t p = 0; p < plans_.size(); ++p) {
            currentFile_ = plans_[p].file;
            const ClassDecl& c = *plans_[p].def->classDecl;
            auto addDep = [&](const DeclTypeRef& ref) {
                const TypeInfo* t = lookup(ref);
                if (t && t->inBlock) deps[p].push_back(t->plan);
            };
            if (c.base) addDep(*c.base);
            for (const DeclTypeRef& i : c.interfaces) addDep(i);
        }
        if (!options_.classIdPath.empty()) {
            pinClassIds(deps);
        } else {
            orderByDeclaration(wanted, deps);
        }
        std::map<std::string, int> simpleNames;
        for (const ClassPlan& plan : plans_) ++simpleNames[plan.type->name];
        for (ClassPlan& plan : plans_) {
            plan.cppPrefix = identifierOf(simpleNames[plan.type->name] > 1 && !plan.type->package.empty()
                                              ? plan.type->package + "_" + plan.type->name
                                              : plan.type->name);
        }
        for (int p : classOrder_)
            if (p >= 0) out_.classIds.push_back({plans_[p].cppPrefix, plans_[p].classId});
        out_.classCount = static_cast<uint32_t>(classOrder_.size());
    }

    void orderByDeclaration(const std::vector<int>& wanted, const std::vector<std::vector<int>>& deps) {
        std::vector<bool> placed(plans_.size(), false);
        while (classOrder_.size() < plans_.size()) {
            bool progress = false;
            for (int p : wanted) {
                if (placed[p]) continue;
                bool ready = true;
                for (int d : deps[p])
                    if (!placed[d]) ready = false;
                if (!ready) continue;
                placed[p] = true;
                plans_[p].classId = static_cast<uint32_t>(classOrder_.size());
                classOrder_.push_back(p);
                progress = true;
                break;
            }
            if (!progress) {
                for (int p : wanted)
                    if (!placed[p]) fail(plans_[p].def->pos, "class " + plans_[p].type->name + " extends or implements itself");
            }
        }
    }

    // Ids from the pinned table: every class of the block has its line there, and a class comes after
    // the in-block types it extends or implements. Ids left free for classes declared later are held
    // by reserved placeholders (see buildReservedClasses).
    void pinClassIds(const std::vector<std::vector<int>>& deps) {
        struct Pin {
            uint32_t id;
            int line;
        };
        std::map<std::string, Pin> pins;
        std::map<uint32_t, std::pair<std::string, int>> owners;
        const std::string& path = options_.classIdPath;
        size_t start = 0;
        for (int line = 1; start <= options_.classIdText.size(); ++line) {
            size_t end = options_.classIdText.find('\n', start);
            if (end == std::string::npos) end = options_.classIdText.size();
            std::string text = options_.classIdText.substr(start, end - start);
            start = end + 1;
            text = text.substr(0, text.find('#'));
            char name[512];
            unsigned long id = 0;
            int used = 0;
            DeclPos pos{&path, line};
            if (text.find_first_not_of(" \t\r") == std::string::npos) continue;
            if (std::sscanf(text.c_str(), " %lu %511s %n", &id, name, &used) != 2 ||
                text.find_first_not_of(" \t\r", static_cast<size_t>(used)) != std::string::npos)
                fail(pos, "a class-id line is an id and a qualified class name");
            if (id > kMaxPinnedId) fail(pos, "class id " + std::to_string(id) + " is beyond " + std::to_string(kMaxPinnedId));
            auto owner = owners.find(static_cast<uint32_t>(id));
            if (owner != owners.end())
                fail(pos, "class id " + std::to_string(id) + " is already given to " + owner->second.first + " at line " +
                              std::to_string(owner->second.second));
            auto pinned = pins.find(name);
            if (pinned != pins.end())
                fail(pos, std::string("class ") + name + " already has id " + std::to_string(pinned->second.id) +
                              " at line " + std::to_string(pinned->second.line));
            owners[static_cast<uint32_t>(id)] = {name, line};
            pins[name] = {static_cast<uint32_t>(id), line};
        }
        auto dotted = [](const TypeInfo& t) { return t.package.empty() ? t.name : t.package + "." + t.name; };
        uint32_t count = 0;
        for (ClassPlan& plan : plans_) {
            std::string name = dotted(*plan.type);
            auto pinned = pins.find(name);
            if (pinned == pins.end()) fail(plan.def->pos, "class " + name + " has no id in " + path);
            plan.classId = pinned->second.id;
            count = std::max(count, plan.classId + 1);
        }
        for (size_t p = 0; p < plans_.size(); ++p) {
            for (int d : deps[p]) {
                if (plans_[d].classId < plans_[p].classId) continue;
                const std::string& name = plans_[p].type->name;
                fail(DeclPos{&path, pins.at(dotted(*plans_[p].type)).line}, "class " + name + " (id " + std::to_string(plans_[p].classId) + ") comes before " +
                         plans_[d].type->name + " (id " + std::to_string(plans_[d].classId) +
                         "), which it extends or implements");
            }
        }
        classOrder_.assign(count, -1);
        for (size_t p = 0; p < plans_.size(); ++p) classOrder_[plans_[p].classId] = static_cast<int>(p);
    }

    // ---- types --------------------------------------------------------------------------

    std::vector<const TypeInfo*> visibleIn(const std::string& package, const std::string& name) {
        std::vector<const TypeInfo*> found;
        auto pit = byPackage_.find(package);
        if (pit == byPackage_.end()) return found;
        auto nit = pit->second.find(name);
        if (nit == pit->second.end()) return found;
        const DeclFile& file = contextFile();
        for (const TypeInfo* t : nit->second) {
            bool samePackage = false;
            for (const DeclDefinition& d : file.definitions)
                if (d.package == package) samePackage = true;
            if (t->access == TypeInfo::Access::Public || (t->access == TypeInfo::Access::Internal && samePackage))
                found.push_back(t);
        }
        return found;
    }

    // The type a name denotes from the current script; null when none.
    const TypeInfo* lookup(const DeclTypeRef& ref) {
        const std::string& name = ref.name;
        size_t dot = name.rfind('.');
        if (dot != std::string::npos) {
            auto found = visibleIn(name.substr(0, dot), name.substr(dot + 1));
            return found.empty() ? nullptr : found.front();
        }
        if (!refContext_) {
            auto priv = privateTypes_[currentFile_].find(name);
            if (priv != privateTypes_[currentFile_].end()) return priv->second;
        }
        const DeclFile& file = contextFile();
        std::set<std::string> ownPackages;
        for (const DeclDefinition& d : file.definitions) ownPackages.insert(d.package);
        for (const std::string& pkg : ownPackages) {
            auto found = visibleIn(pkg, name);
            if (!found.empty()) return found.front();
        }
        for (const DeclImport& imp : file.imports) {
            if (imp.name != name) continue;
            auto found = visibleIn(imp.package, name);
            if (found.empty()) fail(imp.pos, "imported " + imp.package + "." + name + " is not declared");
            return found.front();
        }
        const TypeInfo* wildcard = nullptr;
        for (const DeclImport& imp : file.imports) {
            if (imp.name != "*") continue;
            auto found = visibleIn(imp.package, name);
            if (found.empty()) continue;
            if (wildcard && wildcard != found.front())
                fail(ref.pos, name + " is ambiguous: both " + qualified(wildcard->package, name) + " and " +
                                  qualified(imp.package, name) + " are imported");
            wildcard = found.front();
        }
        if (wildcard) return wildcard;
        auto found = visibleIn("", name);
        return found.empty() ? nullptr : found.front();
    }

    uint32_t referenceNamespace(const TypeInfo& t) {
        switch (t.access) {
        case TypeInfo::Access::Public: return pools_.ns(kNsPackage, t.package);
        case TypeInfo::Access::Internal: return pools_.ns(kNsInternal, t.package);
        case TypeInfo::Access::Private: return scriptPrivateNamespace(t.script);
        }
        return 0;
    }

    static MachineType machineTypeOf(const TypeInfo* t) {
        if (!t || !t->package.empty()) return t ? MachineType::Object : MachineType::Atom;
        if (t->name == "int") return MachineType::Int;
        if (t->name == "uint") return MachineType::UInt;
        if (t->name == "Boolean") return MachineType::Boolean;
        if (t->name == "Number") return MachineType::Number;
        if (t->name == "String") return MachineType::String;
        if (t->name == "Namespace") return MachineType::Namespace;
        if (t->name == "Object") return MachineType::Atom;
        return MachineType::Object;
    }

    ResolvedType resolve(const DeclTypeRef& ref, bool allowVoid = false) {
        ResolvedType r;
        if (ref.isAny()) return r;
        if (ref.name == "void" && !ref.parameter) {
            if (!allowVoid) fail(ref.pos, "void is only a return type");
            r.multiname = pools_.qname(pools_.ns(kNsPackage, ""), "void");
            return r;
        }
        const TypeInfo* t = lookup(ref);
        if (!t) fail(ref.pos, "unknown type " + ref.name);
        uint32_t base = pools_.qname(referenceNamespace(*t), t->name);
        r.info = t;
        r.machine = machineTypeOf(t);
        if (!ref.parameter) {
            r.multiname = base;
            return r;
        }
        ResolvedType param = resolve(*ref.parameter);
        AbcWriter w;
        w.u8(kTypeName);
        w.u30(base);
        w.u30(1);
        w.u30(param.multiname);
        r.multiname = pools_.multiname(w.bytes());
        r.machine = MachineType::Object;
        return r;
    }

    ResolvedType resolveOptional(const std::optional<DeclTypeRef>& ref, bool allowVoid = false) {
        return ref ? resolve(*ref, allowVoid) : ResolvedType{};
    }

    uint32_t scriptPrivateNamespace(int file) {
        auto it = scriptPrivateNs_.find(file);
        if (it != scriptPrivateNs_.end()) return it->second;
        return scriptPrivateNs_[file] = pools_.privateNs();
    }

    // ---- names --------------------------------------------------------------------------

    Directives directivesOf(const DeclDefinition& def) {
        Directives d;
        for (const DeclMetadata& m : def.metadata) {
            if (m.name == "API") {
                if (!options_.nativeTables) fail(m.pos, "API versions need a block with native tables");
                if (m.items.empty()) fail(m.pos, "[API] needs at least one version number");
                for (const DeclMetadataItem& item : m.items) {
                    char* end = nullptr;
                    long number = std::strtol(item.value.c_str(), &end, 10);
                    auto index = item.key.empty() && *end == 0 ? ApiVersions::indexOfNumber(static_cast<int>(number))
                                                              : std::nullopt;
                    if (!index)
                        fail(m.pos, "API version " + item.value + " is not between " +
                                        std::to_string(ApiVersions::kFirstNumber) + " and " +
                                        std::to_string(ApiVersions::numberOfIndex(ApiVersions::kIndexCount - 1)));
                    d.apiIndexes.push_back(*index);
                }
            } else if (m.name == "Version") {
                if (!options_.nativeTables) fail(m.pos, "versions need a block with native tables");
                if (m.items.size() != 1 || !m.items[0].key.empty()) fail(m.pos, "[Version] takes one version label");
                auto number = ApiVersions::numberOfLabel(m.items[0].value);
                if (!number) fail(m.pos, "unknown version label " + m.items[0].value);
                d.apiIndexes.push_back(*ApiVersions::indexOfNumber(*number));
            } else if (m.name == "native") {
                if (!options_.nativeTables) fail(m.pos, "native metadata needs a block with native tables");
                d.native = &m;
            } else if (m.name == "arguments") {
                d.arguments = true;
            } else if (m.name == "activation") {
                d.activation = &m;
            } else if (m.name == "staticInit") {
                if (def.kind != DeclDefinition::Kind::Class) fail(m.pos, "[staticInit] belongs to a class");
                d.writtenClassInit = true;
            }
        }
        return d;
    }

    std::vector<uint32_t> metadataOf(const DeclDefinition& def) {
        std::vector<uint32_t> indexes;
        for (const DeclMetadata& m : def.metadata) {
            if (m.name == "API" || m.name == "Version" || m.name == "native" || m.name == "arguments" || m.name == "activation" ||
                m.name == "staticInit")
                continue;
            AbcWriter w;
            w.u30(pools_.string(m.name));
            w.u30(static_cast<uint32_t>(m.items.size()));
            for (const DeclMetadataItem& item : m.items) {
                w.u30(item.key.empty() ? 0 : pools_.string(item.key));
                w.u30(pools_.string(item.value));
            }
            indexes.push_back(pools_.metadata(w.bytes()));
        }
        return indexes;
    }

    // The multiname a definition is named by: a public package name, or a name in a declared
    // namespace, carries its API marks.
    uint32_t definitionName(uint8_t kind, const std::string& uri, const std::string& name, const DeclDefinition& def) {
        Directives d = directivesOf(def);
        if (kind != kNsPackage && kind != kNsNamespace) {
            if (!d.apiIndexes.empty()) fail(def.pos, "API versions apply to public names only");
            return pools_.qname(pools_.ns(kind, uri), name);
        }
        if (!options_.nativeTables) return pools_.qname(pools_.ns(kind, uri), name);
        if (!uri.empty()) versionedUris_.insert(uri);
        std::vector<int> indexes = d.apiIndexes.empty() ? std::vector<int>{0} : d.apiIndexes;
        std::vector<uint32_t> members;
        for (int index : indexes) members.push_back(pools_.ns(kind, uri + ApiVersions::markOfIndex(index)));
        if (members.size() == 1) return pools_.qname(members[0], name);
        AbcWriter w;
        w.u8(kMultiname);
        w.u30(pools_.string(name));
        w.u30(pools_.nsSet(members));
        return pools_.multiname(w.bytes());
    }

    // A definition in a declared namespace is versioned like a public one: the runtime treats
    // both kinds as public.
    uint32_t userNamespaceName(const DeclDefinition& def, const std::string& name) {
        auto it = userNamespaces_.find(def.attributes.access);
        if (it == userNamespaces_.end()) fail(def.pos, "unknown namespace " + def.attributes.access);
        return definitionName(kNsNamespace, it->second.first, name, def);
    }

    uint32_t topLevelName(const DeclDefinition& def, const std::string& name) {
        const std::string& access = def.attributes.access;
        if (access == "public") return definitionName(kNsPackage, def.package, name, def);
        if (access.empty() || access == "internal") return definitionName(kNsInternal, def.package, name, def);
        if (access == "private") {
            if (!directivesOf(def).apiIndexes.empty()) fail(def.pos, "API versions apply to public names only");
            return pools_.qname(scriptPrivateNamespace(currentFile_), name);
        }
        if (access == "protected") fail(def.pos, "protected is for class members");
        return userNamespaceName(def, name);
    }

    uint32_t memberName(const DeclDefinition& def, const std::string& name, ClassPlan& plan) {
        if (plan.type->isInterface) {
            if (!def.attributes.access.empty())
                fail(def.pos, "interface members take no namespace; they live in the interface's own");
            return pools_.qname(plan.interfaceNs, name);
        }
        const std::string& access = def.attributes.access;
        std::string protectedUri = qualifiedUri(*plan.type);
        if (access == "public") return definitionName(kNsPackage, "", name, def);
        if (access.empty() || access == "internal") return definitionName(kNsInternal, def.package, name, def);
        if (access == "private") {
            if (!plan.privateNs) plan.privateNs = pools_.privateNs();
            return pools_.qname(plan.privateNs, name);
        }
        if (access == "protected")
            return definitionName(def.attributes.isStatic ? kNsStaticProtected : kNsProtected, protectedUri, name, def);
        return userNamespaceName(def, name);
    }

    // The name of an instance property or method that a class or one of its in-block bases declares.
    uint32_t chainMemberName(ClassPlan& plan, const std::string& name, const DeclPos& pos) {
        for (ClassPlan* p = &plan; p; p = basePlan(*p)) {
            for (const DeclDefinition& m : p->def->classDecl->members) {
                if (m.attributes.isStatic || m.attributes.isPrototype) continue;
                bool named = (m.kind == DeclDefinition::Kind::Var && m.var.name == name) ||
                             (m.kind == DeclDefinition::Kind::Function && m.function.name == name);
                if (named) return memberName(m, name, *p);
            }
        }
        fail(pos, name + " is not declared in class " + plan.type->name + " or its bases");
    }

    ClassPlan* basePlan(const ClassPlan& plan) {
        const ClassDecl& c = *plan.def->classDecl;
        if (!c.base) return nullptr;
        int saved = currentFile_;
        currentFile_ = plan.file;
        const TypeInfo* base = lookup(*c.base);
        currentFile_ = saved;
        return base && base->inBlock ? &plans_[base->plan] : nullptr;
    }

    static std::string qualifiedUri(const TypeInfo& t) { return t.package.empty() ? t.name : t.package + ":" + t.name; }

    // ---- constants ----------------------------------------------------------------------

    std::pair<uint32_t, uint8_t> constant(const DeclLiteral& lit, const ResolvedType& type, const DeclPos& pos) {
        switch (lit.kind) {
        case DeclLiteral::Kind::Undefined: return {0, kValueUndefined};
        // true, false and null have no pool entry; their index only has to be non-zero.
        case DeclLiteral::Kind::Null: return {kValueNull, kValueNull};
        case DeclLiteral::Kind::True: return {kValueTrue, kValueTrue};
        case DeclLiteral::Kind::False: return {kValueFalse, kValueFalse};
        case DeclLiteral::Kind::String: return {pools_.string(lit.text), kValueString};
        case DeclLiteral::Kind::Identifier: {
            auto it = userNamespaces_.find(lit.text);
            if (it == userNamespaces_.end()) fail(pos, "unknown constant " + lit.text);
            return {pools_.ns(kNsNamespace, it->second.first), kNsNamespace};
        }
        case DeclLiteral::Kind::Integer:
        case DeclLiteral::Kind::Double: break;
        }
        double v = lit.number;
        bool integral = lit.kind == DeclLiteral::Kind::Integer || (std::isfinite(v) && v == std::floor(v));
        bool fitsInt = integral && v >= -2147483648.0 && v <= 2147483647.0;
        bool fitsUInt = integral && v >= 0 && v <= 4294967295.0;
        switch (type.machine) {
        case MachineType::Int:
            if (!fitsInt) fail(pos, "value " + numberText(v) + " is not an int");
            return {pools_.integer(static_cast<int32_t>(v)), kValueInt};
        case MachineType::UInt:
            if (!fitsUInt) fail(pos, "value " + numberText(v) + " is not a uint");
            return {pools_.uinteger(static_cast<uint32_t>(v)), kValueUInt};
        case MachineType::Number: return {pools_.dbl(v), kValueDouble};
        case MachineType::Atom:
            if (lit.kind == DeclLiteral::Kind::Integer && fitsInt) return {pools_.integer(static_cast<int32_t>(v)), kValueInt};
            if (lit.kind == DeclLiteral::Kind::Integer && fitsUInt) return {pools_.uinteger(static_cast<uint32_t>(v)), kValueUInt};
            return {pools_.dbl(v), kValueDouble};
        default: fail(pos, "a number is not a value of type " + (type.info ? type.info->name : std::string("*")));
        }
    }

    static std::string numberText(double v) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        return buf;
    }

    // ---- methods ------------------------------------------------------------------------

    uint32_t addMethod(const FunctionDecl* f, const DeclDefinition* def, BuiltMethod record, const std::string& debugName,
                       bool native, const ResolvedType* fixedResult = nullptr) {
        uint32_t id = static_cast<uint32_t>(out_.methods.size());
        uint8_t flags = native ? kMethodNative : 0;
        std::vector<ResolvedType> params;
        ResolvedType result;
        std::vector<std::pair<uint32_t, uint8_t>> defaults;
        if (f) {
            for (const DeclParam& p : f->params) {
                params.push_back(resolveOptional(p.type));
                if (p.defaultValue) defaults.push_back(constant(*p.defaultValue, params.back(), def->pos));
                record.params.push_back({p.name, params.back().machine});
            }
            if (f->rest) {
                if (f->rest->type && !f->rest->type->isAny() && f->rest->type->name != "Array")
                    fail(def->pos, "a rest parameter is an Array");
                flags |= kMethodRest;
                record.hasRest = true;
            }
            Directives d = def ? directivesOf(*def) : Directives{};
            if (d.arguments) {
                if (f->rest) fail(def->pos, "[arguments] and a rest parameter exclude each other");
                if (native) fail(def->pos, "[arguments] is for compiled bodies, not natives");
                flags |= kMethodArguments;
                record.needsArguments = true;
            }
            if (d.activation) {
                if (native || f->shape != FunctionDecl::Shape::Written)
                    fail(def->pos, "[activation] is for functions with a written compiled body");
                flags |= kMethodActivation;
                record.activationInit = d.activation->withInitializer;
                activationBodies_.push_back({id, d.activation, currentFile_});
            }
            result = resolveOptional(f->returnType, true);
        }
        if (fixedResult) result = *fixedResult;
        record.result = result.machine;
        record.resultIsObject = result.machine == MachineType::Atom && result.info;
        if (!defaults.empty()) flags |= kMethodOptional;
        methods_.u30(static_cast<uint32_t>(params.size()));
        methods_.u30(result.multiname);
        for (const ResolvedType& p : params) methods_.u30(p.multiname);
        methods_.u30(debugName.empty() ? 0 : pools_.string(debugName));
        methods_.u8(flags);
        if (!defaults.empty()) {
            methods_.u30(static_cast<uint32_t>(defaults.size()));
            for (const auto& [index, kind] : defaults) {
                methods_.u30(index);
                methods_.u8(kind);
            }
        }
        if (record.binding == BuiltMethod::Binding::Compiled) {
            if (!bodyNames_.insert(record.bodyName).second)
                fail(def ? def->pos : DeclPos{scripts_[currentFile_].path.get(), 1},
                     "two methods would share the body name " + record.bodyName);
        }
        record.script = scriptIdOfFile_.at(currentFile_);
        out_.methods.push_back(std::move(record));
        return id;
    }

    static void writeTraitHeader(AbcWriter& w, uint32_t name, uint8_t kind, uint8_t attrs,
                                 const std::vector<uint32_t>& metadata) {
        w.u30(name);
        w.u8(kind | attrs | (metadata.empty() ? 0 : kTraitMetadata));
    }
    static void writeTraitMetadata(AbcWriter& w, const std::vector<uint32_t>& metadata) {
        if (metadata.empty()) return;
        w.u30(static_cast<uint32_t>(metadata.size()));
        for (uint32_t m : metadata) w.u30(m);
    }

    void writeSlotTrait(AbcWriter& w, uint32_t name, const DeclDefinition& def) {
        ResolvedType type = resolveOptional(def.var.type);
        std::vector<uint32_t> metadata = metadataOf(def);
        writeTraitHeader(w, name, def.var.isConst ? kTraitConst : kTraitSlot, 0, metadata);
        w.u30(0);  // slot id 0: the VM lays the slots out
        w.u30(type.multiname);
        std::pair<uint32_t, uint8_t> value{0, 0};
        if (def.var.value) value = constant(*def.var.value, type, def.pos);
        w.u30(value.first);
        if (value.first) w.u8(value.second);
        writeTraitMetadata(w, metadata);
    }

    void writeNamespaceTrait(AbcWriter& w, const DeclDefinition& def) {
        uint32_t name = topLevelName(def, def.ns.name);
        DeclTypeRef nsType;
        nsType.name = "Namespace";
        nsType.pos = def.pos;
        const TypeInfo* t = lookup(nsType);
        std::vector<uint32_t> metadata = metadataOf(def);
        writeTraitHeader(w, name, kTraitConst, 0, metadata);
        w.u30(0);
        w.u30(t ? pools_.qname(referenceNamespace(*t), t->name) : 0);
        w.u30(pools_.ns(kNsNamespace, userNamespaces_.at(def.ns.name).first));
        w.u8(kNsNamespace);
        writeTraitMetadata(w, metadata);
    }

    static uint8_t accessorKind(const FunctionDecl& f) {
        switch (f.accessor) {
        case FunctionDecl::Accessor::Getter: return kTraitGetter;
        case FunctionDecl::Accessor::Setter: return kTraitSetter;
        case FunctionDecl::Accessor::None: break;
        }
        return kTraitMethod;
    }

    static std::string accessorPrefix(const FunctionDecl& f) {
        switch (f.accessor) {
        case FunctionDecl::Accessor::Getter: return "get_";
        case FunctionDecl::Accessor::Setter: return "set_";
        case FunctionDecl::Accessor::None: break;
        }
        return "";
    }

    void checkAccessorShape(const DeclDefinition& def) {
        const FunctionDecl& f = def.function;
        if (f.accessor == FunctionDecl::Accessor::Getter && (!f.params.empty() || f.rest))
            fail(def.pos, "getter " + f.name + " takes no parameters");
        if (f.accessor == FunctionDecl::Accessor::Setter && (f.params.size() != 1 || f.rest))
            fail(def.pos, "setter " + f.name + " takes one parameter");
    }

    std::string nativeHandler(const DeclDefinition& def, const ClassPlan* plan) {
        Directives d = directivesOf(def);
        if (d.native) {
            if (d.native->items.size() != 1 || !d.native->items[0].key.empty())
                fail(d.native->pos, "a native function names its handler: [native(\"Type::member\")]");
            return d.native->items[0].value;
        }
        std::string member = accessorPrefix(def.function) + def.function.name;
        if (plan) {
            Directives cd = directivesOf(*plan->def);
            std::string key = def.attributes.isStatic ? "cls" : "instance";
            if (cd.native)
                for (const DeclMetadataItem& item : cd.native->items)
                    if (item.key == key) return item.value + "::" + member;
            fail(def.pos, "native " + member + " has no handler: give [native(\"Type::member\")] or a " + key +
                              " type in the class's [native(...)]");
        }
        fail(def.pos, "native function " + member + " needs [native(\"Type::member\")]");
    }

    // The member a mechanical body names: the slot of a slot shape, the native of a forwarder.
    const DeclDefinition* checkShape(const DeclDefinition& def, const ClassPlan* plan) {
        const FunctionDecl& f = def.function;
        if (f.shape == FunctionDecl::Shape::Written) return nullptr;
        if (f.shape == FunctionDecl::Shape::Asm) {
            if (def.attributes.isNative) fail(def.pos, "a native function has no body shape");
            if (plan && plan->type->isInterface) fail(def.pos, "interface methods have no body");
            return nullptr;
        }
        if (def.attributes.isNative) fail(def.pos, "a native function has no body shape");
        if (f.shape == FunctionDecl::Shape::Default) {
            if (plan && plan->type->isInterface) fail(def.pos, "interface methods have no body");
            return nullptr;
        }
        if (!plan) fail(def.pos, "body shapes are for class members");
        if (f.shape == FunctionDecl::Shape::Store) fail(def.pos, "a store body belongs to a constructor");
        if (f.shape == FunctionDecl::Shape::Clone || f.shape == FunctionDecl::Shape::Format) {
            if (def.attributes.isStatic || plan->type->isInterface || f.accessor != FunctionDecl::Accessor::None)
                fail(def.pos, "clone and format bodies belong to instance methods of a class");
            if (!f.params.empty() || f.rest) fail(def.pos, "a clone or format body takes no parameters");
            return nullptr;
        }
        bool isSlot = f.shape == FunctionDecl::Shape::Slot;
        for (const DeclDefinition& m : plan->def->classDecl->members) {
            if (isSlot && m.kind == DeclDefinition::Kind::Var && m.var.name == f.shapeTarget &&
                m.attributes.isStatic == def.attributes.isStatic) {
                if (f.accessor == FunctionDecl::Accessor::None)
                    fail(def.pos, "a slot body belongs to a getter or a setter");
                if (f.accessor == FunctionDecl::Accessor::Setter && m.var.isConst)
                    fail(def.pos, "setter " + f.name + " cannot write the constant " + m.var.name);
                return &m;
            }
            if (!isSlot && m.kind == DeclDefinition::Kind::Function && m.function.name == f.shapeTarget &&
                m.function.accessor == FunctionDecl::Accessor::None && !m.attributes.isPrototype) {
                if (!m.attributes.isNative) fail(def.pos, "forward target " + f.shapeTarget + " is not native");
                if (!m.attributes.isStatic && def.attributes.isStatic)
                    fail(def.pos, "a static function cannot forward to the instance native " + f.shapeTarget);
                return &m;
            }
        }
        fail(def.pos, std::string(isSlot ? "slot " : "native ") + f.shapeTarget + " is not declared in class " +
                          plan->type->name);
    }

    // A method defined by a function definition, at script level (plan null) or in a class.
    uint32_t functionMethod(const DeclDefinition& def, ClassPlan* plan, MachineType receiver) {
        const FunctionDecl& f = def.function;
        checkAccessorShape(def);
        const DeclDefinition* shapeTarget = checkShape(def, plan);
        bool isInterface = plan && plan->type->isInterface;
        BuiltMethod record;
        std::string member = accessorPrefix(f) + f.name;
        // A plain method named like an accessor's body ("set_length") keeps a body name of its own.
        bool accessorLike = f.name.rfind("get_", 0) == 0 || f.name.rfind("set_", 0) == 0;
        if (f.accessor == FunctionDecl::Accessor::None && accessorLike) member = "method_" + member;
        std::string ns = (!def.attributes.access.empty() && !isInterface &&
                          userNamespaces_.count(def.attributes.access))
                             ? def.attributes.access + "_"
                             : "";
        if (plan) {
            std::string kind = def.attributes.isPrototype ? "prototype_" : def.attributes.isStatic ? "static_" : "";
            record.bodyName = plan->cppPrefix + "_" + kind + ns + identifierOf(member);
            record.displayName = qualified(plan->type->package, plan->type->name) + "/" +
                                 (def.attributes.isPrototype ? "prototype." : "") + member;
        } else {
            std::string prefix = def.package.empty() ? "" : identifierOf(def.package) + "_";
            record.bodyName = prefix + ns + identifierOf(member);
            record.displayName = qualified(def.package, member);
        }
        record.receiver = receiver;
        record.shape = f.shape;
        record.shapeTarget = f.shapeTarget;
        if (f.shape == FunctionDecl::Shape::Slot) record.shapeName = memberName(*shapeTarget, shapeTarget->var.name, *plan);
        if (f.shape == FunctionDecl::Shape::Clone) {
            record.shapeClass = plan->nameMultiname;
            for (const char* base : {"type", "bubbles", "cancelable"})
                record.shapeMultinames.push_back(chainMemberName(*plan, base, def.pos));
            for (const std::string& name : f.shapeNames) record.shapeMultinames.push_back(chainMemberName(*plan, name, def.pos));
        }
        if (f.shape == FunctionDecl::Shape::Format) {
            record.shapeName = chainMemberName(*plan, "formatToString", def.pos);
            record.shapeNames = f.shapeNames;
        }
        bool native = def.attributes.isNative;
        if (native) {
            if (!options_.nativeTables)
                fail(def.pos, "native methods are not allowed in a block without native tables");
            if (isInterface) fail(def.pos, "interface methods have no native handler");
            record.binding = BuiltMethod::Binding::Native;
            record.nativeHandler = nativeHandler(def, plan);
        } else if (isInterface) {
            record.binding = BuiltMethod::Binding::Unbound;
        }
        if (f.shape == FunctionDecl::Shape::Asm) record.binding = BuiltMethod::Binding::Unbound;
        uint32_t id = addMethod(&f, &def, std::move(record), f.name, native);
        if (f.shape == FunctionDecl::Shape::Asm) asmBodies_.push_back({id, &f, def.pos});
        return id;
    }

    void writeMethodTrait(AbcWriter& w, uint32_t name, const DeclDefinition& def, uint32_t method) {
        std::vector<uint32_t> metadata = metadataOf(def);
        uint8_t attrs = (def.attributes.isFinal ? kTraitFinal : 0) | (def.attributes.isOverride ? kTraitOverride : 0);
        writeTraitHeader(w, name, accessorKind(def.function), attrs, metadata);
        w.u30(0);  // dispatch id: ignored by the VM
        w.u30(method);
        writeTraitMetadata(w, metadata);
    }

    // Names declared twice in one trait list are refused; a getter and a setter may share one.
    class TraitNames {
    public:
        void add(uint32_t name, const DeclDefinition& def) {
            int kind = def.kind == DeclDefinition::Kind::Function ? accessorKind(def.function) : -1;
            auto [it, fresh] = seen_.emplace(name, kind);
            if (fresh) return;
            bool pair = (it->second == kTraitGetter && kind == kTraitSetter) ||
                        (it->second == kTraitSetter && kind == kTraitGetter);
            if (!pair) fail(def.pos, "this name is already declared here");
            it->second = -2;
        }

    private:
        std::map<uint32_t, int> seen_;
    };

    static MachineType receiverOfInstance(const ClassPlan& plan) {
        MachineType t = machineTypeOf(plan.type);
        return t == MachineType::String || t == MachineType::Namespace || t == MachineType::Object ? t
                                                                                                 : MachineType::Atom;
    }

    // Modifiers that mean nothing on a kind of definition are refused rather than dropped.
    static void checkModifiers(const DeclDefinition& def, bool member) {
        const DeclAttributes& a = def.attributes;
        bool isClass = def.kind == DeclDefinition::Kind::Class;
        bool isFunction = def.kind == DeclDefinition::Kind::Function;
        if (a.isDynamic && !isClass) fail(def.pos, "dynamic is for classes");
        if (a.isFinal && !isClass && !(isFunction && member)) fail(def.pos, "final is for classes and methods");
        if (a.isOverride && !(isFunction && member)) fail(def.pos, "override is for methods");
        if (a.isNative && !isFunction) fail(def.pos, "native is for functions; a class takes [native(...)] metadata");
        if (!member && (a.isStatic || a.isPrototype)) fail(def.pos, "static and prototype are for class members");
    }

    // ---- classes and scripts -----------------------------------------------------------

    void buildClass(ClassPlan& plan, AbcWriter& scriptTraits, TraitNames& scriptNames) {
        const DeclDefinition& def = *plan.def;
        const ClassDecl& c = *def.classDecl;
        const TypeInfo& type = *plan.type;
        Directives d = directivesOf(def);
        if (d.native && c.isInterface) fail(d.native->pos, "an interface has no native class");

        plan.nameMultiname = topLevelName(def, c.name);
        if (c.isInterface) plan.interfaceNs = pools_.ns(kNsNamespace, qualifiedUri(type));
        else plan.protectedNs = pools_.ns(kNsProtected, qualifiedUri(type));

        uint32_t baseName = 0;
        bool baseIsObject = false;
        if (c.base) {
            ResolvedType base = resolve(*c.base);
            if (base.info->isInterface) fail(c.base->pos, "class " + c.name + " extends the interface " + base.info->name);
            if (base.info->isFinal) fail(c.base->pos, "class " + c.name + " extends the final class " + base.info->name);
            baseName = base.multiname;
            baseIsObject = base.info->package.empty() && base.info->name == "Object";
        } else if (!c.isInterface && !(type.package.empty() && c.name == "Object")) {
            baseIsObject = true;
            DeclTypeRef objectRef;
            objectRef.name = "Object";
            objectRef.pos = def.pos;
            if (!lookup(objectRef)) fail(def.pos, "class " + c.name + " needs Object as its base, and Object is not declared");
            baseName = resolve(objectRef).multiname;
        }
        std::vector<uint32_t> interfaces;
        for (const DeclTypeRef& i : c.interfaces) {
            ResolvedType r = resolve(i);
            if (!r.info->isInterface) fail(i.pos, i.name + " is not an interface");
            interfaces.push_back(r.multiname);
        }

        // Instance initializer.
        uint32_t iinit;
        {
            BuiltMethod record;
            record.displayName = qualified(type.package, c.name);
            record.bodyName = plan.cppPrefix + "_construct";
            record.isConstructor = true;
            record.receiver = receiverOfInstance(plan);
            if (c.isInterface) record.binding = BuiltMethod::Binding::Unbound;
            const FunctionDecl* ctor = c.constructor ? &c.constructor->function : nullptr;
            if (c.constructor) {
                if (c.constructor->attributes.isNative) fail(c.constructor->pos, "a constructor cannot be native");
                if (ctor->shape == FunctionDecl::Shape::Store) {
                    if (ctor->shapeNames.size() > ctor->params.size() || ctor->rest)
                        fail(c.constructor->pos, "a store body stores trailing parameters: one named property for each");
                    record.shape = FunctionDecl::Shape::Store;
                    record.leadingParams = static_cast<uint32_t>(ctor->params.size() - ctor->shapeNames.size());
                    record.baseIsObject = baseIsObject;
                    for (const std::string& name : ctor->shapeNames)
                        record.shapeMultinames.push_back(chainMemberName(plan, name, c.constructor->pos));
                } else if (ctor->shape == FunctionDecl::Shape::Default) {
                    record.shape = FunctionDecl::Shape::Default;
                } else if (ctor->shape != FunctionDecl::Shape::Written) {
                    fail(c.constructor->pos, "a constructor's body shapes are store and default");
                }
                if (!metadataOf(*c.constructor).empty())
                    fail(c.constructor->pos, "metadata on a constructor has no trait to go to");
            }
            ResolvedType none;
            iinit = addMethod(ctor, c.constructor ? &*c.constructor : &def, std::move(record), c.name, false, &none);
        }

        BuiltClassConstants constants;
        constants.bodyName = plan.cppPrefix + "_storeConstants";
        constants.script = scriptIdOfFile_.at(currentFile_);
        AbcWriter instanceTraits, classTraits;
        uint32_t instanceCount = 0, classCount = 0;
        TraitNames instanceNames, classNames;
        std::vector<const DeclDefinition*> prototypes;
        bool staticVarValues = false;
        auto member = [&](const DeclDefinition& m, bool wantStatic) {
            checkModifiers(m, true);
            if (m.attributes.isPrototype || m.attributes.isStatic != wantStatic) return;
            if (c.isInterface && (m.kind != DeclDefinition::Kind::Function || m.attributes.isStatic))
                fail(m.pos, "an interface declares instance functions only");
            AbcWriter& traits = wantStatic ? classTraits : instanceTraits;
            TraitNames& names = wantStatic ? classNames : instanceNames;
            if (m.kind == DeclDefinition::Kind::Var) {
                uint32_t name = memberName(m, m.var.name, plan);
                names.add(name, m);
                writeSlotTrait(traits, name, m);
                if (wantStatic && m.var.isConst && m.var.value && m.var.value->kind != DeclLiteral::Kind::Identifier)
                    constants.constants.push_back({name, resolveOptional(m.var.type).machine, *m.var.value});
                if (wantStatic && !m.var.isConst && m.var.value) staticVarValues = true;
            } else {
                uint32_t name = memberName(m, m.function.name, plan);
                names.add(name, m);
                MachineType receiver = wantStatic ? MachineType::Object : receiverOfInstance(plan);
                uint32_t method = functionMethod(m, &plan, receiver);
                writeMethodTrait(traits, name, m, method);
            }
            ++(wantStatic ? classCount : instanceCount);
        };
        for (const DeclDefinition& m : c.members) {
            if (m.attributes.isPrototype) {
                if (m.kind != DeclDefinition::Kind::Function || m.attributes.isStatic || m.attributes.isNative ||
                    !m.attributes.access.empty() || m.function.accessor != FunctionDecl::Accessor::None)
                    fail(m.pos, "a prototype function is a plain function without namespace, static or native");
                if (c.isInterface) fail(m.pos, "an interface has no prototype functions");
                if (!metadataOf(m).empty()) fail(m.pos, "metadata on a prototype function has no trait to go to");
                prototypes.push_back(&m);
            }
            member(m, false);
        }

        uint32_t cinit;
        {
            BuiltMethod record;
            record.displayName = qualified(type.package, c.name) + "$cinit";
            record.bodyName = plan.cppPrefix + "_staticInit";
            if (!d.writtenClassInit) record.shape = FunctionDecl::Shape::ClassInit;
            ResolvedType none;
            cinit = addMethod(nullptr, &def, std::move(record), c.name + "$cinit", false, &none);
        }
        for (const DeclDefinition& m : c.members) member(m, true);
        if (!d.writtenClassInit) {
            out_.methods[cinit].constants = std::move(constants.constants);
            out_.methods[cinit].storesSlotDefaults = staticVarValues;
        }
        else if (!constants.constants.empty()) out_.classConstants.push_back(std::move(constants));
        for (const DeclDefinition* p : prototypes) functionMethod(*p, &plan, MachineType::Atom);

        AbcWriter inst;
        inst.u30(plan.nameMultiname);
        inst.u30(baseName);
        uint8_t flags = (def.attributes.isDynamic ? 0 : kInstanceSealed) | (def.attributes.isFinal ? kInstanceFinal : 0) |
                        (c.isInterface ? kInstanceInterface : kInstanceProtectedNs);
        if (c.isInterface && def.attributes.isDynamic) fail(def.pos, "an interface cannot be dynamic");
        inst.u8(flags);
        if (!c.isInterface) inst.u30(plan.protectedNs);
        inst.u30(static_cast<uint32_t>(interfaces.size()));
        for (uint32_t i : interfaces) inst.u30(i);
        inst.u30(iinit);
        inst.u30(instanceCount);
        inst.append(instanceTraits.bytes());
        plan.instanceEntry = inst.take();

        AbcWriter cls;
        cls.u30(cinit);
        cls.u30(classCount);
        cls.append(classTraits.bytes());
        plan.classEntry = cls.take();

        if (d.native) {
            BuiltNativeClass nc;
            nc.classId = plan.classId;
            nc.name = qualified(type.package, c.name);
            for (const DeclMetadataItem& item : d.native->items) {
                if (item.key == "cls") nc.classType = item.value;
                else if (item.key == "instance") nc.instanceType = item.value;
                else fail(d.native->pos, "class native metadata takes cls=\"...\" and instance=\"...\"");
            }
            out_.nativeClasses.push_back(std::move(nc));
        }

        std::vector<uint32_t> metadata = metadataOf(def);
        scriptNames.add(plan.nameMultiname, def);
        writeTraitHeader(scriptTraits, plan.nameMultiname, kTraitClass, 0, metadata);
        scriptTraits.u30(0);
        scriptTraits.u30(plan.classId);
        writeTraitMetadata(scriptTraits, metadata);
    }

    void buildScript(int file) {
        currentFile_ = file;
        const DeclFile& decl = scripts_[file];
        AbcWriter traits;
        uint32_t count = 0;
        TraitNames names;
        for (const DeclDefinition& def : decl.definitions) {
            checkModifiers(def, false);
            switch (def.kind) {
            case DeclDefinition::Kind::Class: buildClass(plans_[planOfDefinition_.at(&def)], traits, names); break;
            case DeclDefinition::Kind::Function: {
                uint32_t name = topLevelName(def, def.function.name);
                names.add(name, def);
                uint32_t method = functionMethod(def, nullptr, MachineType::Object);
                writeMethodTrait(traits, name, def, method);
                break;
            }
            case DeclDefinition::Kind::Var: {
                uint32_t name = topLevelName(def, def.var.name);
                names.add(name, def);
                writeSlotTrait(traits, name, def);
                break;
            }
            case DeclDefinition::Kind::Namespace: writeNamespaceTrait(traits, def); break;
            }
            ++count;
        }
        BuiltMethod init;
        init.bodyName = identifierOf(fileStem(*decl.path)) + "_scriptInit";
        init.displayName = "script " + fileStem(*decl.path);
        ResolvedType none;
        uint32_t initId = addMethod(nullptr, nullptr, std::move(init), "", false, &none);
        if (options_.scriptInits) out_.scriptInits.push_back(scriptInitOf(file, initId));
        AbcWriter entry;
        entry.u30(initId);
        entry.u30(count);
        entry.append(traits.bytes());
        scriptEntries_.push_back(std::move(entry));
    }

    // The type a name in a declaration of type t denotes, seen from t's own file.
    const TypeInfo* lookupFrom(const TypeInfo& t, const DeclTypeRef& ref) {
        int savedFile = currentFile_;
        const DeclFile* savedContext = refContext_;
        if (t.inBlock) currentFile_ = plans_[t.plan].file;
        refContext_ = t.inBlock ? nullptr : t.refFile;
        const TypeInfo* found = lookup(ref);
        currentFile_ = savedFile;
        refContext_ = savedContext;
        if (!found) fail(ref.pos, "unknown type " + ref.name);
        return found;
    }

    static bool isObjectType(const TypeInfo& t) { return t.package.empty() && t.name == "Object"; }

    // The classes from Object down to the direct base of a class.
    std::vector<const TypeInfo*> ancestorsOf(const TypeInfo& type) {
        std::vector<const TypeInfo*> ancestors;
        for (const TypeInfo* t = &type; !isObjectType(*t);) {
            const ClassDecl& c = *t->def->classDecl;
            DeclTypeRef objectRef;
            objectRef.name = "Object";
            objectRef.pos = t->def->pos;
            t = lookupFrom(*t, c.base ? *c.base : objectRef);
            ancestors.push_back(t);
        }
        std::reverse(ancestors.begin(), ancestors.end());
        return ancestors;
    }

    // A generated script initializer: the script's classes, bases first, each scoped by its chain.
    BuiltScriptInit scriptInitOf(int file, uint32_t method) {
        BuiltScriptInit init;
        init.script = scriptIdOfFile_.at(file);
        init.method = method;
        std::vector<const ClassPlan*> classes;
        for (const DeclDefinition& def : scripts_[file].definitions)
            if (def.kind == DeclDefinition::Kind::Class) classes.push_back(&plans_[planOfDefinition_.at(&def)]);
        std::sort(classes.begin(), classes.end(), [](const ClassPlan* a, const ClassPlan* b) { return a->classId < b->classId; });
        for (const ClassPlan* plan : classes) {
            BuiltClassDefinition definition;
            definition.classId = plan->classId;
            if (!plan->type->isInterface) {
                for (const TypeInfo* a : ancestorsOf(*plan->type)) {
                    BuiltClassDefinition::Link link;
                    if (a->inBlock && plans_[a->plan].file == file) link.sameScriptClass = int32_t(plans_[a->plan].classId);
                    else if (!isObjectType(*a)) link.multiname = pools_.qname(referenceNamespace(*a), a->name);
                    definition.chain.push_back(link);
                }
            }
            init.classes.push_back(std::move(definition));
        }
        return init;
    }

    AbcWriter assembleBodies() {
        AsmPools pools;
        pools.string = [this](const std::string& text) { return pools_.string(text); };
        pools.publicName = [this](const std::string& name) { return pools_.qname(pools_.ns(kNsPackage, ""), name); };
        pools.integer = [this](int32_t value) { return pools_.integer(value); };
        pools.number = [this](double value) { return pools_.dbl(value); };
        AbcWriter bodies;
        for (const AsmBody& body : asmBodies_) {
            const FunctionDecl& f = *body.function;
            std::vector<uint8_t> code = AsmParser::assemble(f.asmCode, pools, *body.pos.file, body.pos.line);
            bodies.u30(body.method);
            bodies.u30(f.asmLimits[0]);
            bodies.u30(f.asmLimits[1]);
            bodies.u30(0);
            bodies.u30(f.asmLimits[2]);
            bodies.u30(static_cast<uint32_t>(code.size()));
            bodies.append(code);
            bodies.u30(0);  // no exception handlers
            bodies.u30(0);  // no activation traits
        }
        for (const ActivationBody& body : activationBodies_) {
            currentFile_ = body.file;
            bodies.u30(body.method);
            bodies.u30(1);  // max stack
            bodies.u30(1);  // locals: the receiver
            bodies.u30(0);  // initial scope depth
            bodies.u30(1);  // max scope depth
            bodies.u30(1);
            bodies.u8(kOpReturnVoid);
            bodies.u30(0);  // no exception handlers
            bodies.u30(static_cast<uint32_t>(body.locals->locals.size()));
            uint32_t slotId = 0;
            for (const DeclParam& local : body.locals->locals) {
                ResolvedType type = resolveOptional(local.type);
                writeTraitHeader(bodies, pools_.qname(pools_.ns(kNsPackage, ""), local.name), kTraitSlot, 0, {});
                bodies.u30(++slotId);
                bodies.u30(type.multiname);
                std::pair<uint32_t, uint8_t> value{0, 0};
                if (local.defaultValue) value = constant(*local.defaultValue, type, body.locals->pos);
                bodies.u30(value.first);
                if (value.first) bodies.u8(value.second);
            }
        }
        return bodies;
    }

    // An id that the pinned table keeps free holds an empty interface in a private namespace, with
    // initializers that have no body: no script defines it, so no script code can reach it.
    void buildReservedClasses() {
        uint32_t ns = 0;
        for (uint32_t id = 0; id < classOrder_.size(); ++id) {
            if (classOrder_[id] >= 0) continue;
            if (!ns) ns = pools_.privateNs();
            auto unboundMethod = [&] {
                BuiltMethod record;
                record.binding = BuiltMethod::Binding::Unbound;
                record.displayName = "reserved class " + std::to_string(id);
                ResolvedType none;
                uint32_t method = addMethod(nullptr, nullptr, std::move(record), "", false, &none);
                out_.methods[method].script = kNoScript;
                return method;
            };
            AbcWriter inst;
            inst.u30(pools_.qname(ns, "Reserved" + std::to_string(id)));
            inst.u30(0);
            inst.u8(kInstanceSealed | kInstanceInterface);
            inst.u30(0);
            inst.u30(unboundMethod());
            inst.u30(0);
            AbcWriter cls;
            cls.u30(unboundMethod());
            cls.u30(0);
            reservedEntries_[id] = {inst.take(), cls.take()};
        }
    }

    BuiltBlock finish() {
        AbcWriter bodies = assembleBodies();
        AbcWriter w;
        w.u16(options_.minorVersion);
        w.u16(options_.majorVersion);
        pools_.writeConstants(w);
        w.u30(static_cast<uint32_t>(out_.methods.size()));
        w.append(methods_.bytes());
        pools_.writeMetadata(w);
        w.u30(static_cast<uint32_t>(classOrder_.size()));
        for (uint32_t id = 0; id < classOrder_.size(); ++id)
            w.append(classOrder_[id] >= 0 ? plans_[classOrder_[id]].instanceEntry : reservedEntries_.at(id).first);
        for (uint32_t id = 0; id < classOrder_.size(); ++id)
            w.append(classOrder_[id] >= 0 ? plans_[classOrder_[id]].classEntry : reservedEntries_.at(id).second);
        w.u30(static_cast<uint32_t>(scriptEntries_.size()));
        for (const AbcWriter& s : scriptEntries_) w.append(s.bytes());
        // Only "= asm" methods and methods with activations have bodies: every other method is native,
        // compiled or an interface method.
        w.u30(static_cast<uint32_t>(asmBodies_.size() + activationBodies_.size()));
        w.append(bodies.bytes());
        // Compiled activation initializers are numbered after the methods, in method-id order.
        uint32_t initializers = 0;
        for (BuiltMethod& m : out_.methods)
            if (m.activationInit) m.activationInitializer = static_cast<uint32_t>(out_.methods.size()) + initializers++;

        for (int p : classOrder_)
            if (p >= 0) out_.classNames.push_back({plans_[p].cppPrefix, plans_[p].nameMultiname});
        out_.name = options_.name;
        out_.hasNativeTables = options_.nativeTables;
        out_.bytes = w.take();
        out_.digest = BlockBuilder::digestOf(options_.name, out_.bytes);
        std::sort(out_.nativeClasses.begin(), out_.nativeClasses.end(),
                  [](const BuiltNativeClass& a, const BuiltNativeClass& b) { return a.classId < b.classId; });
        out_.versionedUris.assign(versionedUris_.begin(), versionedUris_.end());
        return std::move(out_);
    }
};

} // namespace

BuiltBlock BlockBuilder::build(const BlockOptions& options, const std::vector<DeclFile>& scripts,
                               const std::vector<DeclFile>& references) {
    Builder builder(options, scripts, references);
    return builder.run();
}

std::array<uint8_t, 20> BlockBuilder::digestOf(const std::string& name, const std::vector<uint8_t>& bytes) {
    Sha1 sha;
    sha.update(reinterpret_cast<const uint8_t*>(name.data()), name.size());
    uint8_t zero = 0;
    sha.update(&zero, 1);
    sha.update(bytes.data(), bytes.size());
    return sha.finish();
}

} // namespace tools
