#include "tests/stage3d/shader/TranslationCases.h"

#include "stage3d/shader/ProgramInfo.h"
#include "tests/stage3d/shader/QgalAssembler.h"

namespace stage3d::shader::testing {

namespace {

GlslTarget target(int32_t glslVersion, const char* vendor = nullptr, const char* renderer = nullptr, bool split = false)
{
    GlslTarget t;
    t.glslVersion = glslVersion;
    t.vendor = vendor;
    t.renderer = renderer;
    t.splitAlpha = split;
    return t;
}

const char* const kPassVertex = "mov op, va0\nmov v0, va1";

} // namespace

const std::vector<TranslationCase>& goldenCases()
{
    static const std::vector<TranslationCase> cases = {
        {"es2_transform", vertex("m44 op, va0, vc0\nmov v0, va1"), fragment("tex ft0, v0, fs0 <bias=4>\nmul oc, ft0, fc0"), target(2)},
        {"es3_transform", vertex("m44 op, va0, vc0\nmov v0, va2", 2), fragment("tex ft0, v0, fs0 <bias=-8>\nmul oc, ft0, fc0", 2), target(3)},
        {"es3_version1", vertex("m44 op, va0, vc0\nmov v0, va1"), fragment("tex ft0, v0, fs0\nmul oc, ft0, fc0"), target(3)},
        {"split_samplers", vertex(kPassVertex), fragment("tex ft0, v0, fs0 <format=2>\ntex ft1, v0, fs2\nadd oc, ft0, ft1"),
         target(2, nullptr, nullptr, true)},
        {"two_kil", vertex(kPassVertex), fragment("kil v0.x\nkil v0.y\nmov oc, v0"), target(2)},
        {"tegra_kil", vertex(kPassVertex), fragment("kil v0.x\nkil v0.y\nmov oc, v0"), target(2, "NVIDIA Corporation", "NVIDIA Tegra")},
        {"tegra3_kil", vertex(kPassVertex), fragment("kil v0.x\nkil v0.y\nmov oc, v0"), target(2, "NVIDIA Corporation", "NVIDIA Tegra 3")},
        {"adreno320_nrm", vertex(kPassVertex), fragment("nrm ft0.xyz, v0\nmov ft0.w, v0\nmov oc, ft0"), target(2, "Qualcomm", "Adreno (TM) 320")},
        {"es2_version2_blocks_depth",
         vertex("mov vt0, va0\nife va0.x, va1.x\nmov vt0, va1\nels\nmov vt1, va0\neif\nmov op, vt0\nmov v0, va1", 2),
         fragment("ddx ft0, v0\nddy ft1, v0\nadd ft2, ft0, ft1\nmov od.x, ft2.x\nslt ft3.x, v0.x, v0.y\nsge oc, ft2, v0", 2), target(2)},
        {"es3_version2_blocks_depth",
         vertex("mov vt0, va0\nife va0.x, va1.x\nmov vt0, va1\nels\nmov vt1, va0\neif\nmov op, vt0\nmov v0, va1", 2),
         fragment("ddx ft0, v0\nddy ft1, v0\nadd ft2, ft0, ft1\nmov od.x, ft2.x\nslt ft3.x, v0.x, v0.y\nsge oc, ft2, v0", 2), target(3)},
        {"indirect_constants", vertex("mov vt0, vc[va1.x+2]\nadd op, vt0, va0\nmov v0, vc3"), fragment("mov oc, v0"), target(2)},
        {"es3_targets", vertex(kPassVertex, 2), fragment("mov oc, v0\nmov oc1, v0.zyxw", 2), target(3)},
    };
    return cases;
}

const std::vector<TranslationCase>& tableCases()
{
    static const std::vector<TranslationCase> cases = [] {
        const struct {
            const char* name;
            const char* vertex;
            const char* fragment;
            uint32_t version;
        } programs[] = {
            {"arithmetic", "add vt0, va0, va1\nsub vt0, vt0, vc0\nmul vt1, vt0, vc1\ndiv vt1, vt1, vc2\nmov op, vt1\nmov v0, vt0",
             "rcp ft0, v0\nmin ft1, ft0, fc0\nmax ft1, ft1, fc1\nfrc ft2, ft1\nsqt ft3, ft2\nrsq ft3.x, ft3.y\npow ft4, ft3, fc2\n"
             "log ft5, ft4\nexp ft5.yz, ft5.xw\nmov oc, ft5", 1},
            {"vectors", "m33 vt0.xyz, va0, vc0\nm43 vt1.xyz, va0, vc4\nmov vt0.w, va0\nmov vt1.w, va1\nmov op, vt0\nmov v0, vt1",
             "nrm ft0.xyz, v0\nmov ft0.w, v0\ncrs ft1.xyz, ft0, v0\nmov ft1.w, v0\ndp3 ft2.x, ft0, ft1\ndp4 ft2.yzw, ft0, ft1\nmov oc, ft2", 1},
            {"unary", "abs vt0, va0\nneg vt1, vt0\nsat vt2, vt1\nsin vt3, vt2\ncos vt3.xy, vt2.zw\nmov op, vt3\nmov v0, vt2",
             "sin ft0, v0\ncos ft1.x, v0.y\nmov ft1.yzw, v0\nadd oc, ft0, ft1", 1},
            {"comparisons", "sge vt0, va0, vc0\nslt vt1.x, va0.x, vc0.y\nmov vt1.yzw, va0\nadd op, vt0, vt1\nmov v0, va1",
             "seq ft0, v0, fc0\nsne ft1.z, v0.x, fc0.y\nmov ft1.xyw, v0\nadd oc, ft0, ft1", 2},
            {"textures", kPassVertex,
             "tex ft0, v0, fs0 <bias=12>\ntex ft1.xy, v0.yxzw, fs1 <cube>\nmov ft1.zw, v0\ntex ft2, fc0, fs3\nadd ft0, ft0, ft1\n"
             "add oc, ft0, ft2", 1},
            {"textures_version2", kPassVertex, "tex ft0, v0, fs0\ntex ft1, v0, fs1 <cube>\nadd oc, ft0, ft1", 2},
            {"conditions", "mov vt0, va0\nine va0.x, va1.y\nmov vt0, va1\neif\nifg va0.x, va1.x\nmov v0, va1\nels\nmov v0, va0\neif\n"
             "mov op, vt0",
             "mov ft0, v0\nifl v0.x, fc0.x\nmov ft0, fc1\neif\nkil v0.z\nmov oc, ft0", 2},
            {"indirect", "mov vt0, vc[va1.x+2].yyzw\nm44 vt1, vt0, vc[va1.y]\nmov op, vt1\nmov v0, vt0", "mov oc, v0", 1},
        };
        std::vector<TranslationCase> all;
        for (const auto& p : programs) {
            for (int32_t es = 2; es <= 3; ++es) {
                all.push_back({p.name, vertex(p.vertex, p.version), fragment(p.fragment, p.version), target(es)});
            }
        }
        return all;
    }();
    return cases;
}

TranslatedPair translatePair(const TranslationCase& pair)
{
    TranslatedPair out;
    ProgramInfo vertexInfo;
    ProgramInfo fragmentInfo;
    parseProgramInfo(pair.vertex.data(), pair.vertex.size(), vertexInfo);
    parseProgramInfo(pair.fragment.data(), pair.fragment.size(), fragmentInfo);
    out.ok = translateProgram(0, pair.vertex.data(), pair.vertex.size(), vertexInfo, pair.target, out.vertexText) &&
             translateProgram(1, pair.fragment.data(), pair.fragment.size(), fragmentInfo, pair.target, out.fragmentText);
    out.vertex = out.vertexText.header + "void main() {\n" + out.vertexText.body + "}";
    out.fragment = out.fragmentText.header + "void main() {\n" + out.fragmentText.body + "}";
    return out;
}

} // namespace stage3d::shader::testing
