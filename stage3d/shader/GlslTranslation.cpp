#include "stage3d/shader/GlslTranslation.h"

#include "stage3d/shader/ProgramInfo.h"
#include "stage3d/shader/ProgramNormalizer.h"
#include "stage3d/shader/ShaderBytecode.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string_view>

namespace stage3d::shader {

namespace {

constexpr uint64_t kVertexTranslationFlags = 0x20001;
constexpr uint64_t kFragmentTranslationFlags = 0x9;
constexpr uint64_t kSplitAlphaTranslationFlags = 0x40000009;

std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* pattern, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    const int written = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    return std::string(buffer, written < 0 ? 0 : std::min(size_t(written), sizeof buffer - 1));
}

// A statement is gathered on the stack and reaches the body in one append: the many small pieces
// of a statement cost far less there than as appends to the body string.
class Line
{
public:
    explicit Line(std::string& out) : out_(out) {}
    Line(const Line&) = delete;
    Line& operator=(const Line&) = delete;
    ~Line() { flush(); }

    [[gnu::always_inline]] void append(const char* text, size_t length)
    {
        if (length > sizeof buffer_ - used_) {
            flush();
            if (length > sizeof buffer_) {
                out_.append(text, length);
                return;
            }
        }
        copy(buffer_ + used_, text, length);
        used_ += length;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void append(const char* text) { append(text, std::strlen(text)); }
    Line& operator+=(std::string_view text)
    {
        append(text);
        return *this;
    }
    Line& operator+=(char c)
    {
        if (used_ == sizeof buffer_)
            flush();
        buffer_[used_++] = c;
        return *this;
    }
    void flush()
    {
        out_.append(buffer_, used_);
        used_ = 0;
    }

private:
    // The pieces are a few bytes long: fixed-size overlapping copies, not a library call each.
    static void copy(char* to, const char* from, size_t length)
    {
        if (length > 16) {
            std::memcpy(to, from, length);
        } else if (length >= 8) {
            std::memcpy(to, from, 8);
            std::memcpy(to + length - 8, from + length - 8, 8);
        } else if (length >= 4) {
            std::memcpy(to, from, 4);
            std::memcpy(to + length - 4, from + length - 4, 4);
        } else if (length > 0) {
            to[0] = from[0];
            to[length / 2] = from[length / 2];
            to[length - 1] = from[length - 1];
        }
    }

    std::string& out_;
    size_t used_ = 0;
    char buffer_[256];
};

// Writes the pattern, with the next writer's text at each "%s", straight into the statement: far
// cheaper than a printf and a string per statement.
template <typename... Writers>
void appendPattern(Line& out, const char* pattern, Writers&&... writers)
{
    auto step = [&](auto&& write) {
        const char* at = pattern;
        while (*at && *at != '%')
            ++at;
        out.append(pattern, size_t(at - pattern));
        pattern = at;
        if (!*at)
            return;
        write(out);
        pattern += 2;
    };
    (step(writers), ...);
    out.append(pattern);
}

auto text(std::string_view value)
{
    return [value](Line& out) { out.append(value); };
}

template <typename Out>
void appendNumbered(Out& out, std::string_view prefix, uint32_t number)
{
    // The digits go one by one: gathering them in a scratch array first stalls on reading it back.
    out.append(prefix);
    if (number < 10) {
        out += char('0' + number);
        return;
    }
    uint32_t scale = 10;
    while (number / scale >= 10)
        scale *= 10;
    for (; scale != 0; scale /= 10)
        out += char('0' + number / scale % 10);
}

std::string numbered(std::string_view prefix, uint32_t number)
{
    std::string out;
    appendNumbered(out, prefix, number);
    return out;
}

bool equals(const char* text, const char* expected)
{
    return text && std::strcmp(text, expected) == 0;
}

int componentCount(uint8_t mask)
{
    return (mask & 1) + ((mask >> 1) & 1) + ((mask >> 2) & 1) + ((mask >> 3) & 1);
}

template <typename Out>
void appendMask(Out& out, uint8_t mask)
{
    if (mask == kMaskAll)
        return;
    out += '.';
    for (int i = 0; i < 4; ++i) {
        if (mask & (1 << i))
            out += "xyzw"[i];
    }
}

bool splitSampler(Source sampler)
{
    return (sampler.readFormat() == 2 || sampler.readFormat() == 6) && (sampler.special() & 8);
}

// How a source's swizzle is printed.
enum class SwizzleForm { kMasked, kFull, kFirst };

class Writer
{
public:
    Writer(uint32_t programType, const ProgramInfo& info, const GlslTarget& target, GlslProgramText& out)
        : fragment_(programType == kFragmentProgram), info_(info), target_(target), out_(out)
    {
    }

    void quirks(const ProgramInfo& original);
    void header();
    void body(const uint8_t* code, size_t length);
    void epilogue();

private:
    void line(const std::string& text) { out_.header += text + "\n"; }
    void extension(const char* text) { extensions_ += std::string(text) + "\n"; }
    void appendSource(Line& out, Source s, uint8_t destinationMask, SwizzleForm form) const;
    void appendDestination(Line& out, Destination d) const;
    std::string samplerName(Source sampler, uint8_t destinationMask) const;
    void statement(const Token& token);

    bool fragment_;
    const ProgramInfo& info_;
    const GlslTarget& target_;
    GlslProgramText& out_;
    bool tegra_ = false;
    bool discardEmulation_ = false;
    bool adreno_ = false;
    bool multipleTargets_ = false;
    bool es3_ = false;
    bool constantArray_ = false;
    const char* precision_ = "highp ";
    std::string extensions_;
};

void Writer::quirks(const ProgramInfo& original)
{
    const bool nvidia = equals(target_.vendor, "NVIDIA Corporation");
    tegra_ = nvidia && (equals(target_.renderer, "NVIDIA Tegra") || equals(target_.renderer, "NVIDIA Tegra 3"));
    discardEmulation_ = nvidia && equals(target_.renderer, "NVIDIA Tegra") && fragment_ && original.killCount != 0;
    adreno_ = fragment_ && (equals(target_.renderer, "Adreno (TM) 330") || equals(target_.renderer, "Adreno (TM) 320"));
    multipleTargets_ = fragment_ && original.version >= 2 &&
                       (original.outputMasks[1] || original.outputMasks[2] || original.outputMasks[3]);
}

void Writer::header()
{
    es3_ = target_.glslVersion == 3 && info_.version >= 2;
    const bool es2 = target_.glslVersion != 3;
    precision_ = tegra_ ? "highp " : fragment_ ? "mediump " : "highp ";
    const char* p = precision_;
    if (es3_)
        line("#version 300 es");
    if (!fragment_) {
        line("uniform highp float yflip;");
        constantArray_ = info_.indirect != 0;
        if (constantArray_) {
            line(format("uniform %svec4 vcarrr[%d];", p, 250));
        } else {
            for (int c = 0; c < 250; ++c) {
                if (info_.constantMasks[c])
                    line(format("uniform %svec4 %cc%d;", "highp ", 'v', c));
            }
        }
    } else {
        if (info_.derivatives)
            line("uniform highp float yflip;");
        if (es3_) {
            if (multipleTargets_) {
                int highest = 0;
                for (int o = 0; o < 4; ++o) {
                    if (info_.outputMasks[o])
                        highest = o;
                }
                line(format("out %svec4 FragData[%d];", p, highest + 1));
            } else {
                line(format("out %svec4 FragColor;", p));
            }
        }
        for (int c = 0; c < 200; ++c) {
            if (info_.constantMasks[c])
                line(format("uniform %svec4 %cc%d;", "highp ", 'f', c));
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (info_.internalTemporaryMasks[i])
            line(format("%svec4 intt%d;", p, i));
    }
    // A temporary written in only one branch of a block still reads as written after it.
    for (int t = 0; t < 26; ++t) {
        if (info_.temporaryMasks[t])
            line(format("%svec4 t%d = vec4(0.0);", p, t));
    }
    if (adreno_)
        line("highp vec4 ht;");
    for (int v = 0; v < 10; ++v) {
        if (!info_.varyingMasks[v])
            continue;
        if (es2 || info_.version < 2)
            line(format("varying %svec4 v%d;", "highp ", v));
        else
            line(format(fragment_ ? "in %svec4 v%d;" : "out %svec4 v%d;", p, v));
    }
    uint32_t binding = 0;
    for (int a = 0; a < 16; ++a) {
        if (!info_.attributeMasks[a])
            continue;
        // The draw path feeds attributes at their binding indices, so that is the location.
        if (es3_)
            line(format("layout(location=%u) in %svec4 a%d;", binding, p, a));
        else
            line(format("attribute %svec4 a%d;", p, a));
        out_.attributes.push_back({binding++, format("a%d", a)});
    }
    uint32_t unit = 0;
    for (int k = 0; k < 16; ++k, ++unit) {
        const Source sampler{info_.samplers[k]};
        if (sampler.typeByte() != kSampler)
            continue;
        const uint32_t dimension = sampler.dimension();
        const char* kind = dimension == 0 ? "2D" : dimension == 1 ? "Cube" : "3D";
        line(format("uniform sampler%s s%d;", kind, k));
        out_.samplers.push_back({unit, format("s%d", k)});
        if (splitSampler(sampler)) {
            line(format("uniform sampler%s w%d;", kind, k));
            out_.samplers.push_back({++unit, format("w%d", k)});
        }
    }
    if (!fragment_)
        line(format("%svec4 outpos;", p));
    if (fragment_ && info_.depthMask) {
        if (es2)
            extension("#extension GL_EXT_frag_depth : enable ");
        line("highp float tmp_FragDepth;");
    }
    if (info_.derivatives && es2)
        extension("#extension GL_OES_standard_derivatives : enable ");
    if (multipleTargets_ && es2)
        extension("#extension GL_EXT_draw_buffers : enable ");
    if (discardEmulation_) {
        line(format("%svec4 outColor = vec4(1.0, 1.0, 1.0, 1.0);", p));
        line("bool dodiscard=false;");
        line(format("%sfloat dummy;", p));
    }
    // Compilers refuse an extension directive after the first declaration.
    const size_t start = es3_ ? out_.header.find('\n') + 1 : 0;
    out_.header.insert(start, extensions_);
}

void Writer::appendSource(Line& out, Source s, uint8_t destinationMask, SwizzleForm form) const
{
    const uint32_t n = s.number();
    if (s.indirect() && s.typeByte() != kSampler) {
        out += "vcarrr[int(";
        appendSource(out, Source::make(s.indexType(), n, replicateSelector(s.indexSelect())), kMaskX, SwizzleForm::kMasked);
        appendNumbered(out, ")+", s.indirectOffset());
        out += ']';
    } else {
        switch (s.typeByte()) {
        case kAttribute: appendNumbered(out, "a", n); break;
        case kConstant:
            if (constantArray_) {
                appendNumbered(out, "vcarrr[", n);
                out += ']';
            } else {
                appendNumbered(out, fragment_ ? "fc" : "vc", n);
            }
            break;
        case kTemporary: appendNumbered(out, "t", n); break;
        case kVarying: appendNumbered(out, "v", n); break;
        case kInternalTemporary: appendNumbered(out, "intt", n); break;
        case kLiteral: {
            const float* row = kLiteralRows[n & 3];
            out += format("vec4(%f,%f,%f,%f)", double(row[0]), double(row[1]), double(row[2]), double(row[3]));
            break;
        }
        default: appendNumbered(out, "t", n); break;
        }
    }
    const uint8_t swizzle = s.swizzle();
    if (form == SwizzleForm::kFirst) {
        out += '.';
        out += "xyzw"[swizzle & 3];
        return;
    }
    const uint8_t mask = form == SwizzleForm::kFull ? kMaskAll : destinationMask;
    if (mask == kMaskAll && swizzle == kIdentitySwizzle)
        return;
    out += '.';
    for (int i = 0; i < 4; ++i) {
        if (mask & (1 << i))
            out += "xyzw"[(swizzle >> (2 * i)) & 3];
    }
}

void Writer::appendDestination(Line& out, Destination d) const
{
    const uint32_t n = d.number();
    switch (d.typeByte()) {
    case kInternalTemporary: appendNumbered(out, "intt", n); break;
    case kVarying: appendNumbered(out, "v", n); break;
    case kDepthOutput: out += "tmp_FragDepth"; return;
    case kOutput:
        if (!fragment_) {
            out += "outpos";
        } else if (discardEmulation_) {
            out += "outColor";
        } else if (multipleTargets_) {
            appendNumbered(out, es3_ ? "FragData[" : "gl_FragData[", n);
            out += ']';
        } else {
            out += es3_ ? "FragColor" : "gl_FragColor";
        }
        break;
    default: appendNumbered(out, "t", n); break;
    }
    appendMask(out, d.mask());
}

std::string Writer::samplerName(Source sampler, uint8_t destinationMask) const
{
    // The split sampler's full-mask read is the one whose green channel carries the alpha.
    const bool alpha = splitSampler(sampler) && destinationMask == kMaskAll;
    return numbered(alpha ? "w" : "s", sampler.number());
}

void Writer::statement(const Token& token)
{
    const uint32_t op = token.opcode;
    const Destination d = token.destination;
    const uint8_t mask = d.mask();
    const bool depth = d.typeByte() == kDepthOutput;
    static constexpr std::string_view kTypes[] = {"float", "float", "vec2", "vec3", "vec4"};
    const std::string_view type = depth ? kTypes[0] : kTypes[componentCount(mask)];
    auto s1 = [&](SwizzleForm form = SwizzleForm::kMasked) {
        return [&, form](Line& out) { appendSource(out, token.source1, mask, form); };
    };
    auto s2 = [&](SwizzleForm form = SwizzleForm::kMasked) {
        return [&, form](Line& out) { appendSource(out, token.source2, mask, form); };
    };
    // The matrix opcodes are expanded before, the rejected ones never pass validation.
    if ((op >= kM33 && op <= kM43) || (op > kEif && op < kKil) || op == kSgn || op >= kOpcodeCount)
        return;
    Line text(out_.body);
    if (!hasNoDestination(op)) {
        appendDestination(text, d);
        text += '=';
    }
    auto unary = [&](const char* pattern) { appendPattern(text, pattern, shader::text(type), s1()); };
    auto binary = [&](const char* pattern) { appendPattern(text, pattern, shader::text(type), s1(), s2()); };
    auto full = [&](const char* pattern) {
        appendPattern(text, pattern, shader::text(type), s1(SwizzleForm::kFull), s2(SwizzleForm::kFull));
    };
    auto condition = [&](const char* pattern) {
        appendPattern(text, pattern, s1(SwizzleForm::kFirst), s2(SwizzleForm::kFirst));
    };
    const bool single = componentCount(mask) == 1;
    switch (op) {
    case kMov: unary("%s(%s)"); break;
    case kAdd: binary("%s(%s + %s)"); break;
    case kSub: binary("%s(%s - %s)"); break;
    case kMul: binary("%s(%s * %s)"); break;
    case kDiv: binary("%s(%s / %s)"); break;
    case kRcp: unary("%s(1.0)/%s"); break;
    case kMin: binary("%s(min(%s,%s))"); break;
    case kMax: binary("%s(max(%s,%s))"); break;
    case kFrc: unary("%s(fract(%s))"); break;
    case kSqt: unary("%s(sqrt(abs(%s)))"); break;
    case kRsq: unary("%s(inversesqrt(abs(%s)))"); break;
    case kPow: binary("%s(pow(abs(%s),%s))"); break;
    case kLog: unary("%s(log2(abs(%s)))"); break;
    case kExp: unary("%s(exp2(%s))"); break;
    case kNrm: unary(adreno_ ? "%s(normalize((ht.xyz=%s)))" : "%s(normalize(%s))"); break;
    case kSin: unary("%s(sin(%s))"); break;
    case kCos: unary("%s(cos(%s))"); break;
    case kCrs: full("%s(cross(vec3(%s),vec3(%s)))"); break;
    case kDp3: full("%s(dot(vec3(%s),vec3(%s)))"); break;
    case kDp4: full("%s(dot(vec4(%s),vec4(%s)))"); break;
    case kAbs: unary("%s(abs(%s))"); break;
    case kNeg: unary("%s(%s * -1.0)"); break;
    case kSat: unary("%s(clamp(%s,0.0,1.0))"); break;
    case kDdx: unary("%s(dFdx(%s))"); break;
    case kDdy: unary("%s(-yflip*dFdy(%s))"); break;
    case kIfe: condition("if (float(%s)==float(%s)) {"); break;
    case kIne: condition("if (float(%s)!=float(%s)) {"); break;
    case kIfg: condition("if (float(%s)>=float(%s)) {"); break;
    case kIfl: condition("if (float(%s)<float(%s)) {"); break;
    case kEls: text += "} else {"; break;
    case kEif: text += "}"; break;
    case kKil:
        appendPattern(text, info_.version < 2 ? "if(float(%s)>=0.0) {\n" : "if(float(%s)<0.0) discard;\n",
                      s1(SwizzleForm::kFirst));
        break;
    case kTex: {
        const Source sampler = token.source2;
        std::string extra;
        if (sampler.lodBias() != 0)
            extra = format(",float(%f)", double(sampler.lodBias()) / 8.0);
        extra += ')';
        appendMask(extra, mask);
        const bool cube = sampler.dimension() == 1;
        const char* pattern = cube ? (es3_ ? "%s(texture(%s,vec3(%s)%s)" : "%s(textureCube(%s,vec3(%s)%s)")
                                   : (es3_ ? "%s(texture(%s,vec2(%s)%s)" : "%s(texture2D(%s,vec2(%s)%s)");
        appendPattern(text, pattern, shader::text(type), shader::text(samplerName(sampler, mask)), s1(SwizzleForm::kFull),
                      shader::text(extra));
        break;
    }
    case kSge: binary(single ? "%s(%s>=%s)" : "%s(greaterThanEqual(%s,%s))"); break;
    case kSlt: binary(single ? "%s(%s<%s)" : "%s(lessThan(%s,%s))"); break;
    case kSeq: binary(single ? "%s(%s==%s)" : "%s(equal(%s,%s))"); break;
    case kSne: binary(single ? "%s(%s!=%s)" : "%s(notEqual(%s,%s))"); break;
    default: break;
    }
    text += ";\n";
    if (depth && !hasNoDestination(op))
        text += target_.glslVersion == 3 ? "gl_FragDepth = clamp(tmp_FragDepth,0.0,1.0);\n"
                                              : "gl_FragDepthEXT = clamp(tmp_FragDepth,0.0,1.0);\n";
}

void Writer::body(const uint8_t* code, size_t length)
{
    out_.body.reserve(out_.body.size() + tokenCount(length) * 48);
    for (size_t i = 0; i < tokenCount(length); ++i)
        statement(Token::read(code + kHeaderSize + i * kTokenSize));
}

void Writer::epilogue()
{
    if (fragment_ && info_.version < 2 && info_.killCount > 0) {
        for (uint32_t k = 0; k < info_.killCount; ++k)
            out_.body += discardEmulation_ ? "} else { dodiscard=true;}\n" : "} else { discard;}\n";
        if (discardEmulation_) {
            out_.body += "dummy = outColor.r / 100.0 + outColor.b;\n";
            out_.body += "if (dodiscard && ((outColor.r + outColor.b * 100.0) / 100.0 - dummy) < 0.1) { discard; }\n";
            out_.body += "gl_FragColor=outColor;\n";
        }
    }
    if (!fragment_)
        out_.body += "gl_Position = vec4(outpos.x, yflip*outpos.y, outpos.z*2.0 - outpos.w, outpos.w);\n";
}

} // namespace

bool translateProgram(uint32_t programType, const uint8_t* code, size_t length, ProgramInfo& info,
                      const GlslTarget& target, GlslProgramText& out)
{
    const bool fragment = programType == kFragmentProgram;
    Writer writer(programType, info, target, out);
    writer.quirks(info);
    const uint64_t flags = !fragment ? kVertexTranslationFlags
                                     : target.splitAlpha ? kSplitAlphaTranslationFlags : kFragmentTranslationFlags;
    std::vector<uint8_t> normalized;
    if (!normalizeProgram(code, length, flags, normalized, info))
        return false;
    if (!normalized.empty()) {
        code = normalized.data();
        length = normalized.size();
        parseProgramInfo(code, length, info);
    }
    writer.header();
    writer.body(code, length);
    writer.epilogue();
    return true;
}

} // namespace stage3d::shader
