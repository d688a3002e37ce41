#include "tools/rasterscene/RasterScene.h"

#include "display/render/EdgeBuilder.h"
#include "render/soft/layers/Stroker.h"
#include "render/soft/raster/BitmapSurface.h"
#include "render/soft/raster/REdge.h"
#include "render/soft/raster/GradientFill.h"
#include "render/soft/raster/PixelFormats.h"
#include "render/soft/raster/RColor.h"
#include "render/soft/raster/RasterContext.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <vector>

namespace rasterscene {

using namespace render;
using display::SPOINT;

namespace {

struct FloatMatrix {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

// One pass over one surface: the scene's own surface, or a group's layer.
// The edges of one shape, kept for the pass that paints them.
struct Outline {
    REdge* list = nullptr;
    display::EdgeBuilder builder{nullptr, nullptr, &list};

    Outline() { builder.fillRule = ruleNonZero; }
    ~Outline() { REdge::deleteList(list); }
};

struct Layer {
    Layer(int32_t width, int32_t height, int32_t factor)
        : surface(std::make_unique<BitmapSurface>(FormatAlpha32, width, height)), context(RasterServices{})
    {
        context.attachTarget(surface.get(), nullptr, factor);
        context.beginPass();
        context.readDest = 1;
    }
    std::unique_ptr<BitmapSurface> surface;
    RasterContext context;
    uint8_t mode = BlendNormal;
    std::vector<std::unique_ptr<RColor>> fills;
    std::vector<std::unique_ptr<Outline>> outlines;
};

bool parseColour(const std::string& word, uint32_t& rgba)
{
    if (word.size() != 6 && word.size() != 8)
        return false;
    char* end = nullptr;
    unsigned long v = std::strtoul(word.c_str(), &end, 16);
    if (*end != '\0')
        return false;
    rgba = word.size() == 6 ? uint32_t(v << 8 | 0xff) : uint32_t(v);
    return true;
}

const std::map<std::string, uint8_t>& blendModes()
{
    static const std::map<std::string, uint8_t> modes = {
        {"normal", BlendNormal},     {"multiply", BlendMultiply}, {"screen", BlendScreen},
        {"lighten", BlendLighten},   {"darken", BlendDarken},     {"difference", BlendDifference},
        {"add", BlendAdd},           {"subtract", BlendSubtract}, {"invert", BlendInvert},
        {"alpha", BlendAlpha},       {"erase", BlendErase},       {"overlay", BlendOverlay},
        {"hardlight", BlendHardLight}};
    return modes;
}

class SceneRenderer {
 public:
    std::unique_ptr<BitmapSurface> run(const std::string& text, std::string& error)
    {
        std::istringstream lines(text);
        std::string line;
        int number = 0;
        while (std::getline(lines, line)) {
            ++number;
            line = line.substr(0, line.find('#'));
            std::istringstream words(line);
            std::string command;
            if (!(words >> command))
                continue;
            std::string problem = apply(command, words);
            if (!problem.empty()) {
                error = "line " + std::to_string(number) + ": " + problem;
                return nullptr;
            }
        }
        if (layers_.size() > 1) {
            error = "a group is not ended";
            return nullptr;
        }
        ensureLayer();
        finishPass(*layers_.back());
        return std::move(layers_.back()->surface);
    }

 private:
    std::string apply(const std::string& command, std::istringstream& words)
    {
        if (command == "size") {
            if (!layers_.empty() || !(words >> width_ >> height_) || width_ <= 0 || height_ <= 0 || width_ > 8192 ||
                height_ > 8192)
                return "size W H (1..8192) comes before any drawing";
            return {};
        }
        if (command == "factor") {
            if (!layers_.empty() || !(words >> factor_) ||
                (factor_ != 1 && factor_ != 2 && factor_ != 4 && factor_ != 8 && factor_ != 16))
                return "factor is 1, 2, 4, 8 or 16 and comes before any drawing";
            return {};
        }
        if (command == "matrix") {
            if (!(words >> matrix_.a >> matrix_.b >> matrix_.c >> matrix_.d >> matrix_.tx >> matrix_.ty))
                return "matrix needs a b c d tx ty";
            return {};
        }
        if (command == "identity") {
            matrix_ = FloatMatrix{};
            return {};
        }
        if (command == "solid" || command == "gradient" || command == "stroke")
            return setPaint(command, words);
        ensureLayer();
        if (command == "background") {
            std::string word;
            uint32_t rgba;
            if (!(words >> word) || !parseColour(word, rgba))
                return "background RRGGBB";
            layers_.back()->context.setBackground(rgba >> 8, false, nullptr, 0);
            return {};
        }
        if (command == "group") {
            std::string mode;
            if (!(words >> mode) || !blendModes().count(mode))
                return "unknown blend mode";
            layers_.push_back(std::make_unique<Layer>(width_, height_, factor_));
            layers_.back()->mode = blendModes().at(mode);
            return {};
        }
        if (command == "endgroup")
            return endGroup();
        std::vector<double> numbers;
        double v;
        while (words >> v)
            numbers.push_back(v);
        if (!words.eof())
            return "numbers expected";
        return drawShape(command, numbers);
    }

    std::string setPaint(const std::string& command, std::istringstream& words)
    {
        std::string a, b;
        if (command == "solid") {
            if (!(words >> a) || !parseColour(a, colour_))
                return "solid RRGGBBAA";
            gradient_.clear();
            return {};
        }
        if (command == "stroke") {
            if (!(words >> strokeWidth_ >> a) || !parseColour(a, strokeColour_) || strokeWidth_ < 0 || strokeWidth_ > 1000)
                return "stroke WIDTH RRGGBBAA";
            return {};
        }
        std::string kind;
        if (!(words >> kind >> a >> b) || (kind != "linear" && kind != "radial"))
            return "gradient linear|radial RRGGBBAA RRGGBBAA";
        uint32_t c0, c1;
        if (!parseColour(a, c0) || !parseColour(b, c1))
            return "gradient colours are RRGGBBAA";
        gradient_ = kind;
        gradientColours_[0] = c0;
        gradientColours_[1] = c1;
        return {};
    }

    void ensureLayer()
    {
        if (layers_.empty())
            layers_.push_back(std::make_unique<Layer>(width_, height_, factor_));
    }

    void finishPass(Layer& layer)
    {
        layer.context.finishPass();
        for (auto& fill : layer.fills)
            releaseCache(*fill);
    }

    std::string endGroup()
    {
        if (layers_.size() < 2)
            return "endgroup without group";
        std::unique_ptr<Layer> group = std::move(layers_.back());
        layers_.pop_back();
        finishPass(*group);
        Layer& below = *layers_.back();
        finishPass(below);
        for (int32_t y = 0; y < height_; ++y) {
            for (int32_t x = 0; x < width_; ++x) {
                LanePixel s = LanePixel::fromPacked(group->surface->pixel(x, y));
                LanePixel d = LanePixel::fromPacked(below.surface->pixel(x, y));
                below.surface->setPixel(x, y, blendPixel(s, d, group->mode).packed());
            }
        }
        return {};
    }

    SPOINT toRaster(double x, double y) const
    {
        double px = matrix_.a * x + matrix_.c * y + matrix_.tx;
        double py = matrix_.b * x + matrix_.d * y + matrix_.ty;
        auto clampUnits = [this](double v) { return int32_t(std::clamp(std::lrint(v * factor_), -(1L << 28), 1L << 28)); };
        return {clampUnits(px), clampUnits(py)};
    }

    RColor& newFill(Layer& layer, uint32_t rgba)
    {
        layer.fills.push_back(std::make_unique<RColor>());
        RColor& fill = *layer.fills.back();
        fill.setSolidColour(nullptr, int32_t(rgba >> 24), int32_t((rgba >> 16) & 0xff), int32_t((rgba >> 8) & 0xff),
                            int32_t(rgba & 0xff));
        return fill;
    }

    void prepareGradient(RColor& fill, const std::vector<SPOINT>& outline)
    {
        GradientStops stops;
        stops.count = 2;
        stops.ratios[1] = 255;
        for (int i = 0; i < 2; ++i) {
            uint32_t c = gradientColours_[i];
            stops.colours[i] = (c & 0xff) << 24 | c >> 8;
        }
        setGradientFill(fill, nullptr, gradient_ == "linear", spreadPad, 0, display::MATRIX(), stops);
        // Map the outline's bounding box in pixels onto the gradient square.
        int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
        for (SPOINT p : outline) {
            xmin = std::min(xmin, p.x / factor_);
            xmax = std::max(xmax, p.x / factor_);
            ymin = std::min(ymin, p.y / factor_);
            ymax = std::max(ymax, p.y / factor_);
        }
        double w = std::max(1, xmax - xmin), h = std::max(1, ymax - ymin);
        auto& data = *static_cast<GradientData*>(fill.data);
        double sx = double(1 << 23) / w, sy = double(1 << 23) / h;
        data.inverse = display::MATRIX();
        data.inverse.a = int32_t(std::clamp(sx * 256, -2e9, 2e9));
        data.inverse.d = int32_t(std::clamp(sy * 256, -2e9, 2e9));
        data.inverse.tx = int32_t(std::clamp(-(xmin + w / 2) * sx, -2e9, 2e9));
        data.inverse.ty = int32_t(std::clamp(-(ymin + h / 2) * sy, -2e9, 2e9));
    }

    std::string drawShape(const std::string& command, const std::vector<double>& n)
    {
        Layer& layer = *layers_.back();
        auto outline = std::make_unique<Outline>();
        RColor* fill = nullptr;
        if (command == "line") {
            if (n.size() < 4 || n.size() % 2)
                return "line X Y X Y ...";
            fill = &newFill(layer, strokeColour_);
            uint16_t styleFlags = uint16_t(Stroker::joinRound << Stroker::joinShift);
            Stroker stroker(outline->builder, factor_, styleFlags, 768);
            stroker.begin(int32_t(std::lrint(strokeWidth_ * factor_)), fill);
            for (std::size_t i = 2; i + 1 < n.size(); i += 2) {
                display::CurveSegment segment;
                segment.setLine(toRaster(n[i - 2], n[i - 1]), toRaster(n[i], n[i + 1]));
                stroker.addSegment(segment);
            }
            stroker.end();
        } else {
            std::vector<SPOINT> points;
            std::vector<bool> controls;
            if (command == "rect") {
                if (n.size() != 4)
                    return "rect X Y W H";
                for (auto [x, y] : {std::pair{n[0], n[1]}, {n[0] + n[2], n[1]}, {n[0] + n[2], n[1] + n[3]}, {n[0], n[1] + n[3]}}) {
                    points.push_back(toRaster(x, y));
                    controls.push_back(false);
                }
            } else if (command == "poly" || command == "quad") {
                bool quad = command == "quad";
                if (n.size() < 6 || n.size() % 2 || (quad && (n.size() / 2) % 2 == 0))
                    return quad ? "quad X Y then control and end pairs" : "poly needs three or more points";
                for (std::size_t i = 0; i < n.size(); i += 2) {
                    points.push_back(toRaster(n[i], n[i + 1]));
                    controls.push_back(quad && (i / 2) % 2 == 1);
                }
            } else {
                return "unknown command " + command;
            }
            fill = &newFill(layer, colour_);
            if (!gradient_.empty())
                prepareGradient(*fill, points);
            outline->builder.fill0 = fill;
            for (std::size_t i = 0; i < points.size();) {
                SPOINT from = points[i];
                if (i + 1 < points.size() && controls[i + 1]) {
                    SPOINT to = i + 2 < points.size() ? points[i + 2] : points[0];
                    outline->builder.addCurve({from, points[i + 1], to});
                    i += 2;
                } else {
                    display::CurveSegment segment;
                    segment.setLine(from, i + 1 < points.size() ? points[i + 1] : points[0]);
                    outline->builder.addCurve(segment);
                    i += 1;
                }
            }
        }
        buildCache(*fill, &layer.context);
        fill->next = nullptr;
        fill->layerKey = 0;
        layer.context.addColors(outline->list, fill);
        layer.outlines.push_back(std::move(outline));
        return {};
    }

    int32_t width_ = 100;
    int32_t height_ = 100;
    int32_t factor_ = 4;
    FloatMatrix matrix_;
    uint32_t colour_ = 0x000000ff;
    std::string gradient_;
    uint32_t gradientColours_[2] = {0, 0};
    double strokeWidth_ = 1;
    uint32_t strokeColour_ = 0x000000ff;
    std::vector<std::unique_ptr<Layer>> layers_;
};

} // namespace

std::unique_ptr<BitmapSurface> renderScene(const std::string& text, std::string& error)
{
    return SceneRenderer().run(text, error);
}

} // namespace rasterscene
