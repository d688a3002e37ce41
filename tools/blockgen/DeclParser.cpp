#include "tools/blockgen/DeclParser.h"

#include "tools/blockgen/AsmParser.h"
#include "tools/blockgen/DeclError.h"
#include "tools/blockgen/DeclLexer.h"

#include <limits>
#include <set>

namespace tools {

namespace {

const std::set<std::string> kAccessWords = {"public", "internal", "private", "protected"};
const std::set<std::string> kModifierWords = {"static", "final", "dynamic", "override", "native", "prototype"};

class Reader {
public:
    Reader(const std::string& path, const std::string& text)
        : file_(std::make_unique<std::string>(path)), tokens_(DeclLexer::tokenize(path, text)) {}

    DeclFile readFile() {
        DeclFile result;
        while (!atEnd()) {
            if (isWord("package")) {
                readPackage(result);
            } else if (isWord("import")) {
                result.imports.push_back(readImport());
            } else {
                // Definitions outside a package block belong to the script itself (private by default).
                result.definitions.push_back(readDefinition("", false));
            }
        }
        result.path = std::move(file_);
        return result;
    }

private:
    std::unique_ptr<std::string> file_;
    std::vector<DeclToken> tokens_;
    size_t at_ = 0;

    const DeclToken& peek(size_t ahead = 0) const {
        size_t i = at_ + ahead;
        return i < tokens_.size() ? tokens_[i] : tokens_.back();
    }
    bool atEnd() const { return peek().kind == DeclToken::Kind::End; }
    bool isWord(const char* word, size_t ahead = 0) const {
        return peek(ahead).kind == DeclToken::Kind::Identifier && peek(ahead).text == word;
    }
    bool isPunct(const char* p, size_t ahead = 0) const {
        return peek(ahead).kind == DeclToken::Kind::Punct && peek(ahead).text == p;
    }
    DeclPos pos() const { return {file_.get(), peek().line}; }

    [[noreturn]] void fail(const std::string& message) const { throw DeclError(*file_, peek().line, message); }

    std::string describe(const DeclToken& t) const {
        switch (t.kind) {
        case DeclToken::Kind::End: return "end of file";
        case DeclToken::Kind::String: return "string \"" + t.text + "\"";
        default: return "'" + t.text + "'";
        }
    }

    void expectPunct(const char* p) {
        if (!isPunct(p)) fail(std::string("expected '") + p + "' but found " + describe(peek()));
        ++at_;
    }
    bool acceptPunct(const char* p) {
        if (!isPunct(p)) return false;
        ++at_;
        return true;
    }
    void expectWord(const char* word) {
        if (!isWord(word)) fail(std::string("expected '") + word + "' but found " + describe(peek()));
        ++at_;
    }
    std::string expectIdentifier(const char* what) {
        if (peek().kind != DeclToken::Kind::Identifier)
            fail(std::string("expected ") + what + " but found " + describe(peek()));
        return tokens_[at_++].text;
    }
    std::string expectString(const char* what) {
        if (peek().kind != DeclToken::Kind::String) fail(std::string("expected ") + what + " but found " + describe(peek()));
        return tokens_[at_++].text;
    }

    std::string readDottedName(const char* what) {
        std::string name = expectIdentifier(what);
        while (isPunct(".") && peek(1).kind == DeclToken::Kind::Identifier) {
            ++at_;
            name += "." + tokens_[at_++].text;
        }
        return name;
    }

    void readPackage(DeclFile& file) {
        expectWord("package");
        std::string name;
        if (peek().kind == DeclToken::Kind::Identifier) name = readDottedName("a package name");
        expectPunct("{");
        while (!acceptPunct("}")) {
            if (atEnd()) fail("missing '}' at the end of package " + (name.empty() ? std::string("(unnamed)") : name));
            if (isWord("import")) {
                file.imports.push_back(readImport());
                continue;
            }
            file.definitions.push_back(readDefinition(name, true));
        }
    }

    DeclImport readImport() {
        DeclImport result;
        result.pos = pos();
        expectWord("import");
        std::string first = expectIdentifier("an imported name");
        std::vector<std::string> parts{first};
        bool wildcard = false;
        while (acceptPunct(".")) {
            if (acceptPunct("*")) {
                wildcard = true;
                break;
            }
            parts.push_back(expectIdentifier("an imported name"));
        }
        expectPunct(";");
        if (wildcard) {
            result.name = "*";
        } else {
            if (parts.size() < 2) throw DeclError(*file_, result.pos.line, "import needs a package and a name");
            result.name = parts.back();
            parts.pop_back();
        }
        for (size_t i = 0; i < parts.size(); ++i) result.package += (i ? "." : "") + parts[i];
        return result;
    }

    DeclMetadata readMetadata() {
        DeclMetadata m;
        m.pos = pos();
        expectPunct("[");
        m.name = expectIdentifier("a metadata name");
        if (m.name == "activation") {
            expectPunct("(");
            if (!isPunct(")")) {
                do {
                    if (isWord("init") && (isPunct(",", 1) || isPunct(")", 1))) {
                        ++at_;
                        m.withInitializer = true;
                    } else {
                        m.locals.push_back(readParam());
                    }
                } while (acceptPunct(","));
            }
            expectPunct(")");
        } else if (acceptPunct("(")) {
            if (!isPunct(")")) {
                do {
                    DeclMetadataItem item;
                    if (peek().kind == DeclToken::Kind::Identifier && isPunct("=", 1)) {
                        item.key = tokens_[at_].text;
                        at_ += 2;
                    }
                    if (peek().kind == DeclToken::Kind::String) {
                        item.value = tokens_[at_++].text;
                    } else if (peek().kind == DeclToken::Kind::Number && peek().integral) {
                        item.value = tokens_[at_++].text;
                    } else {
                        fail("expected a metadata value (a string or an integer) but found " + describe(peek()));
                    }
                    m.items.push_back(std::move(item));
                } while (acceptPunct(","));
            }
            expectPunct(")");
        }
        expectPunct("]");
        return m;
    }

    DeclTypeRef readType() {
        DeclTypeRef t;
        t.pos = pos();
        if (acceptPunct("*")) {
            t.name = "*";
            return t;
        }
        t.name = readDottedName("a type");
        if (acceptPunct(".<")) {
            t.parameter = std::make_unique<DeclTypeRef>(readType());
            expectPunct(">");
        }
        return t;
    }

    DeclLiteral readLiteral() {
        DeclLiteral lit;
        bool negative = acceptPunct("-");
        const DeclToken& t = peek();
        if (t.kind == DeclToken::Kind::Number) {
            lit.kind = t.integral ? DeclLiteral::Kind::Integer : DeclLiteral::Kind::Double;
            lit.number = negative ? -t.number : t.number;
            ++at_;
            return lit;
        }
        if (t.kind == DeclToken::Kind::Identifier && (t.text == "NaN" || t.text == "Infinity")) {
            lit.kind = DeclLiteral::Kind::Double;
            lit.number = t.text == "NaN" ? std::numeric_limits<double>::quiet_NaN()
                                         : (negative ? -1 : 1) * std::numeric_limits<double>::infinity();
            ++at_;
            return lit;
        }
        if (negative) fail("expected a number after '-' but found " + describe(t));
        if (t.kind == DeclToken::Kind::String) {
            lit.kind = DeclLiteral::Kind::String;
            lit.text = t.text;
        } else if (t.kind == DeclToken::Kind::Identifier) {
            if (t.text == "true") lit.kind = DeclLiteral::Kind::True;
            else if (t.text == "false") lit.kind = DeclLiteral::Kind::False;
            else if (t.text == "null") lit.kind = DeclLiteral::Kind::Null;
            else if (t.text == "undefined") lit.kind = DeclLiteral::Kind::Undefined;
            else {
                lit.kind = DeclLiteral::Kind::Identifier;
                lit.text = t.text;
            }
        } else {
            fail("expected a constant value but found " + describe(t));
        }
        ++at_;
        return lit;
    }

    DeclParam readParam() {
        DeclParam p;
        p.name = expectIdentifier("a parameter name");
        if (acceptPunct(":")) p.type = readType();
        if (acceptPunct("=")) p.defaultValue = readLiteral();
        return p;
    }

    void readFunction(DeclDefinition& def, const std::string& className) {
        FunctionDecl& f = def.function;
        expectWord("function");
        if ((isWord("get") || isWord("set")) && peek(1).kind == DeclToken::Kind::Identifier) {
            f.accessor = isWord("get") ? FunctionDecl::Accessor::Getter : FunctionDecl::Accessor::Setter;
            ++at_;
        }
        f.name = expectIdentifier("a function name");
        expectPunct("(");
        if (!isPunct(")")) {
            do {
                if (acceptPunct("...")) {
                    DeclParam rest;
                    rest.name = expectIdentifier("a rest parameter name");
                    if (acceptPunct(":")) rest.type = readType();
                    f.rest = std::move(rest);
                    break;
                }
                DeclParam p = readParam();
                if (!p.defaultValue && !f.params.empty() && f.params.back().defaultValue)
                    fail("parameter " + p.name + " needs a default value: it follows a parameter with one");
                f.params.push_back(std::move(p));
            } while (acceptPunct(","));
        }
        expectPunct(")");
        if (acceptPunct(":")) {
            if (!className.empty() && f.name == className && f.accessor == FunctionDecl::Accessor::None)
                fail("a constructor declares no return type");
            f.returnType = readType();
        }
        if (acceptPunct("=")) {
            std::string shape = expectIdentifier("'slot' or 'forward'");
            if (shape == "asm") {
                f.shape = FunctionDecl::Shape::Asm;
                AsmParser::readBody(tokens_, at_, *file_, f.asmCode, f.asmLimits);
                acceptPunct(";");
                return;
            }
            if (shape == "clone" || shape == "format" || shape == "store") {
                f.shape = shape == "clone" ? FunctionDecl::Shape::Clone
                          : shape == "format" ? FunctionDecl::Shape::Format
                                              : FunctionDecl::Shape::Store;
                expectPunct("(");
                if (f.shape == FunctionDecl::Shape::Format) {
                    f.shapeTarget = expectString("the class name printed");
                    if (!acceptPunct(",")) {
                        expectPunct(")");
                        expectPunct(";");
                        return;
                    }
                }
                if (!acceptPunct(")")) {
                    do f.shapeNames.push_back(expectIdentifier("a property name"));
                    while (acceptPunct(","));
                    expectPunct(")");
                }
                expectPunct(";");
                return;
            }
            if (shape == "default") {
                f.shape = FunctionDecl::Shape::Default;
                expectPunct(";");
                return;
            }
            if (shape == "slot") f.shape = FunctionDecl::Shape::Slot;
            else if (shape == "forward") f.shape = FunctionDecl::Shape::Forward;
            else fail("unknown body shape '" + shape + "': expected 'slot', 'forward', 'clone', 'format', 'store' or 'default'");
            f.shapeTarget = expectIdentifier("the name the body uses");
        }
        expectPunct(";");
    }

    void readAttributes(DeclDefinition& def) {
        DeclAttributes& a = def.attributes;
        while (peek().kind == DeclToken::Kind::Identifier) {
            const std::string& w = peek().text;
            if (kAccessWords.count(w) ||
                (!kModifierWords.count(w) && peek(1).kind == DeclToken::Kind::Identifier && !isDeclarationWord(w))) {
                if (!a.access.empty()) fail("two namespaces given: " + a.access + " and " + w);
                a.access = w;
            } else if (w == "static") {
                a.isStatic = true;
            } else if (w == "final") {
                a.isFinal = true;
            } else if (w == "dynamic") {
                a.isDynamic = true;
            } else if (w == "override") {
                a.isOverride = true;
            } else if (w == "native") {
                a.isNative = true;
            } else if (w == "prototype") {
                a.isPrototype = true;
            } else {
                break;
            }
            ++at_;
        }
    }

    static bool isDeclarationWord(const std::string& w) {
        return w == "class" || w == "interface" || w == "function" || w == "var" || w == "const" || w == "namespace";
    }

    DeclDefinition readDefinition(const std::string& package, bool inPackage, const std::string& className = "") {
        DeclDefinition def;
        def.package = package;
        while (isPunct("[")) def.metadata.push_back(readMetadata());
        def.pos = pos();
        readAttributes(def);
        if (!inPackage && className.empty() && def.attributes.access.empty()) def.attributes.access = "private";
        if (isWord("class") || isWord("interface")) {
            if (!className.empty()) fail("classes cannot nest");
            def.kind = DeclDefinition::Kind::Class;
            def.classDecl = std::make_unique<ClassDecl>();
            readClass(def, package, inPackage);
        } else if (isWord("function")) {
            def.kind = DeclDefinition::Kind::Function;
            readFunction(def, className);
        } else if (isWord("var") || isWord("const")) {
            def.kind = DeclDefinition::Kind::Var;
            def.var.isConst = isWord("const");
            ++at_;
            def.var.name = expectIdentifier("a variable name");
            if (acceptPunct(":")) def.var.type = readType();
            if (acceptPunct("=")) def.var.value = readLiteral();
            expectPunct(";");
        } else if (isWord("namespace")) {
            def.kind = DeclDefinition::Kind::Namespace;
            ++at_;
            def.ns.name = expectIdentifier("a namespace name");
            if (acceptPunct("=")) def.ns.uri = expectString("a namespace URI");
            expectPunct(";");
        } else {
            fail("expected a definition (class, interface, function, var, const, namespace) but found " +
                 describe(peek()));
        }
        return def;
    }

    void readClass(DeclDefinition& def, const std::string& package, bool inPackage) {
        ClassDecl& c = *def.classDecl;
        c.isInterface = isWord("interface");
        ++at_;
        c.name = expectIdentifier("a class name");
        if (acceptPunct(":")) fail("a class has no type");
        if (c.isInterface) {
            if (isWord("extends")) {
                ++at_;
                do c.interfaces.push_back(readType());
                while (acceptPunct(","));
            }
        } else {
            if (isWord("extends")) {
                ++at_;
                c.base = readType();
            }
            if (isWord("implements")) {
                ++at_;
                do c.interfaces.push_back(readType());
                while (acceptPunct(","));
            }
        }
        expectPunct("{");
        while (!acceptPunct("}")) {
            if (atEnd()) fail("missing '}' at the end of class " + c.name);
            DeclDefinition member = readDefinition(package, inPackage, c.name);
            if (member.kind == DeclDefinition::Kind::Namespace) {
                throw DeclError(*file_, member.pos.line, "namespaces are declared at package or script level");
            }
            bool isConstructor = member.kind == DeclDefinition::Kind::Function &&
                                 member.function.accessor == FunctionDecl::Accessor::None &&
                                 member.function.name == c.name && !member.attributes.isStatic &&
                                 !member.attributes.isPrototype;
            if (isConstructor) {
                if (c.isInterface) throw DeclError(*file_, member.pos.line, "an interface has no constructor");
                if (c.constructor) throw DeclError(*file_, member.pos.line, "second constructor of class " + c.name);
                c.constructor = std::move(member);
            } else {
                c.members.push_back(std::move(member));
            }
        }
    }
};

} // namespace

DeclFile DeclParser::parse(const std::string& path, const std::string& text) {
    Reader reader(path, text);
    return reader.readFile();
}

} // namespace tools
