#include "render/soft/text/OutlineHinter.h"

#include "render/soft/text/SaturatingInt.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

constexpr float segmentTolerance = 0.125f;
constexpr float stemReach = 0.0999908447265625f;
constexpr float strokeOnLine = 0.2f;

float overlap(float minA, float maxA, float minB, float maxB)
{
    return std::min(maxA, maxB) - std::max(minA, minB);
}

// --- filled outlines ------------------------------------------------------------------------------

enum PointFlags : uint8_t { controlPoint = 1, xTouched = 2, yTouched = 4 };

struct HintPoint {
    float x, y;
    float hintedX, hintedY;
    uint8_t flags;
    int32_t contour;
};

struct Contour {
    float minX, maxX, minY, maxY;
    float area;
    int32_t parent;
    int32_t first;
    int32_t count;
    std::vector<int32_t> horizontal;
    std::vector<int32_t> vertical;
};

struct Segment {
    int32_t direction;
    bool visited;
    float extentMin, extentMax;
    float coordinateMin, coordinateMax;
    int32_t from, to;
};

struct Edge {
    // The outermost contour whose segments it chains.
    int32_t group;
    int32_t direction;
    float extentMin, extentMax;
    float coordinateMin, coordinateMax;
    std::vector<int32_t> points;
    int32_t partner = -1;
    int32_t chooser = -1;
    float chooserDistance = 0;

    float coordinate() const { return (coordinateMin + coordinateMax) / 2; }
};

struct Stem {
    HintRow row;
    int32_t edge;
    int32_t partner;
    float width;
};

class FillHinter {
 public:
    FillHinter(std::vector<OutlineElement>& elements, float l) : elements_(elements), l_(l) {}

    bool run()
    {
        if (!buildPoints())
            return false;
        orientation_ = findOrientation();
        nestContours();
        findSegments();
        for (int32_t axis = 0; axis < 2; ++axis) {
            std::vector<Edge> edges = chainEdges(axis);
            std::vector<Stem> stems = pairStems(edges, axis);
            resolve(stems);
            snap(stems, edges, axis);
        }
        interpolate();
        writeBack();
        return true;
    }

 private:
    bool buildPoints()
    {
        if (elements_.empty())
            return false;
        for (const OutlineElement& element : elements_) {
            if (element.kind == OutlineElement::Move) {
                contours_.push_back({element.x, element.x, element.y, element.y, 0, -1, int32_t(points_.size()), 0, {}, {}});
            } else if (contours_.empty()) {
                return false;
            }
            if (element.kind == OutlineElement::Curve)
                addPoint(element.controlX, element.controlY, controlPoint);
            addPoint(element.x, element.y, 0);
        }
        for (Contour& contour : contours_)
            contour.area = (contour.maxX - contour.minX) * (contour.maxY - contour.minY);
        return true;
    }

    void addPoint(float x, float y, uint8_t flags)
    {
        Contour& contour = contours_.back();
        contour.minX = std::min(contour.minX, x);
        contour.maxX = std::max(contour.maxX, x);
        contour.minY = std::min(contour.minY, y);
        contour.maxY = std::max(contour.maxY, y);
        ++contour.count;
        points_.push_back({x, y, x, y, flags, int32_t(contours_.size()) - 1});
    }

    int32_t previous(int32_t point) const
    {
        const Contour& contour = contours_[size_t(points_[size_t(point)].contour)];
        return point == contour.first ? contour.first + contour.count - 1 : point - 1;
    }

    int32_t next(int32_t point) const
    {
        const Contour& contour = contours_[size_t(points_[size_t(point)].contour)];
        return point == contour.first + contour.count - 1 ? contour.first : point + 1;
    }

    // 1 when the topmost point turns clockwise in these coordinates, else 0.
    int32_t findOrientation() const
    {
        int32_t top = 0;
        for (int32_t i = 1; i < int32_t(points_.size()); ++i) {
            if (points_[size_t(i)].y > points_[size_t(top)].y)
                top = i;
        }
        const HintPoint& t = points_[size_t(top)];
        const HintPoint& p = points_[size_t(previous(top))];
        const HintPoint& n = points_[size_t(next(top))];
        const float cross = (p.x - t.x) * (n.y - t.y) - (p.y - t.y) * (n.x - t.x);
        if (cross > 1.0f / 1024)
            return 1;
        if (cross < -1.0f / 1024)
            return 0;
        return p.x < n.x ? 1 : 0;
    }

    void nestContours()
    {
        std::vector<int32_t> order(contours_.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = int32_t(i);
        std::stable_sort(order.begin(), order.end(),
                         [this](int32_t a, int32_t b) { return contours_[size_t(a)].area < contours_[size_t(b)].area; });
        for (size_t i = 0; i < order.size(); ++i) {
            Contour& inner = contours_[size_t(order[i])];
            inner.parent = order[i];
            for (size_t j = i + 1; j < order.size(); ++j) {
                const Contour& outer = contours_[size_t(order[j])];
                if (outer.area > inner.area && outer.minX <= inner.minX && outer.maxX >= inner.maxX &&
                    outer.minY <= inner.minY && outer.maxY >= inner.maxY) {
                    inner.parent = order[j];
                    break;
                }
            }
        }
        // Parents are larger, so following them ends at an outermost contour.
        for (Contour& contour : contours_) {
            while (contours_[size_t(contour.parent)].parent != contour.parent)
                contour.parent = contours_[size_t(contour.parent)].parent;
        }
    }

    void findSegments()
    {
        for (const Contour& contour : contours_) {
            for (int32_t i = contour.first; i < contour.first + contour.count; ++i) {
                const int32_t j = next(i);
                const HintPoint& a = points_[size_t(i)];
                const HintPoint& b = points_[size_t(j)];
                if ((a.flags | b.flags) & controlPoint || (a.x == b.x && a.y == b.y))
                    continue;
                const float dx = b.x - a.x, dy = b.y - a.y;
                Contour& owner = contours_[size_t(contour.parent)];
                if (std::fabs(dy) >= segmentTolerance && std::fabs(dx) < segmentTolerance) {
                    owner.vertical.push_back(int32_t(segments_.size()));
                    segments_.push_back({dy > 0 ? 1 : 0, false, std::min(a.y, b.y), std::max(a.y, b.y), std::min(a.x, b.x),
                                         std::max(a.x, b.x), i, j});
                } else if (std::fabs(dy) < segmentTolerance) {
                    owner.horizontal.push_back(int32_t(segments_.size()));
                    segments_.push_back({dx > 0 ? 1 : 0, false, std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y),
                                         std::max(a.y, b.y), i, j});
                }
            }
        }
    }

    // Axis 0: horizontal edges (stems across y); axis 1: vertical edges.
    std::vector<Edge> chainEdges(int32_t axis)
    {
        std::vector<Edge> edges;
        for (size_t c = 0; c < contours_.size(); ++c) {
            if (contours_[c].parent != int32_t(c))
                continue;
            const std::vector<int32_t>& list = axis == 0 ? contours_[c].horizontal : contours_[c].vertical;
            for (size_t i = 0; i < list.size(); ++i) {
                Segment& first = segments_[size_t(list[i])];
                if (first.visited)
                    continue;
                first.visited = true;
                Edge edge{int32_t(c), first.direction, first.extentMin, first.extentMax, first.coordinateMin, first.coordinateMax,
                          {first.from, first.to}};
                for (size_t j = i + 1; j < list.size(); ++j) {
                    Segment& other = segments_[size_t(list[j])];
                    const float coordinate = (other.coordinateMin + other.coordinateMax) / 2;
                    if (other.visited || other.direction != edge.direction ||
                        std::fabs(coordinate - edge.coordinate()) >= segmentTolerance)
                        continue;
                    other.visited = true;
                    edge.extentMin = std::min(edge.extentMin, other.extentMin);
                    edge.extentMax = std::max(edge.extentMax, other.extentMax);
                    edge.coordinateMin = std::min(edge.coordinateMin, other.coordinateMin);
                    edge.coordinateMax = std::max(edge.coordinateMax, other.coordinateMax);
                    edge.points.push_back(other.from);
                    edge.points.push_back(other.to);
                }
                edges.push_back(std::move(edge));
            }
        }
        return edges;
    }

    std::vector<Stem> pairStems(std::vector<Edge>& edges, int32_t axis)
    {
        const float reach = l_ * stemReach;
        for (size_t i = 0; i < edges.size(); ++i) {
            Edge& edge = edges[i];
            const bool starts = axis == 0 ? edge.direction != orientation_ : edge.direction == orientation_;
            if (!starts)
                continue;
            int32_t best = -1;
            float bestDistance = 0;
            for (size_t j = 0; j < edges.size(); ++j) {
                const Edge& other = edges[j];
                if (other.group != edge.group || other.direction == edge.direction)
                    continue;
                const float distance = other.coordinate() - edge.coordinate();
                if (!(distance > 0 && distance <= reach))
                    continue;
                const float longer = std::max(edge.extentMax - edge.extentMin, other.extentMax - other.extentMin);
                if (overlap(edge.extentMin, edge.extentMax, other.extentMin, other.extentMax) < longer / 32)
                    continue;
                if (best < 0 || distance < bestDistance) {
                    best = int32_t(j);
                    bestDistance = distance;
                }
            }
            if (best < 0)
                continue;
            Edge& partner = edges[size_t(best)];
            if (partner.chooser >= 0) {
                if (partner.chooserDistance <= bestDistance)
                    continue;
                edges[size_t(partner.chooser)].partner = -1;
            }
            partner.chooser = int32_t(i);
            partner.chooserDistance = bestDistance;
            edge.partner = best;
        }
        std::vector<Stem> stems;
        for (size_t i = 0; i < edges.size(); ++i) {
            if (edges[i].partner < 0)
                continue;
            const Edge& edge = edges[i];
            const Edge& partner = edges[size_t(edge.partner)];
            Stem stem;
            stem.edge = int32_t(i);
            stem.partner = edge.partner;
            stem.width = partner.coordinate() - edge.coordinate();
            stem.row.position = edge.coordinate();
            stem.row.extentMin = std::max(edge.extentMin, partner.extentMin);
            stem.row.extentMax = std::min(edge.extentMax, partner.extentMax);
            stem.row.row = saturatingInt(stem.row.position);
            stem.row.alternative = stem.row.position < float(stem.row.row) + 0.5f ? stem.row.row - 1 : stem.row.row;
            stems.push_back(stem);
        }
        return stems;
    }

    static void resolve(std::vector<Stem>& stems)
    {
        std::vector<HintRow> rows;
        rows.reserve(stems.size());
        for (const Stem& stem : stems)
            rows.push_back(stem.row);
        std::vector<size_t> order(rows.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        // Sort the stems as their rows are sorted.
        for (size_t i = 0; i < order.size(); ++i) {
            size_t least = i;
            for (size_t j = i + 1; j < order.size(); ++j) {
                if (stems[order[j]].row.position < stems[order[least]].row.position)
                    least = j;
            }
            std::swap(order[i], order[least]);
        }
        sortByPosition(rows);
        collectNeighbours(rows);
        resolveRows(rows);
        std::vector<Stem> sorted;
        sorted.reserve(stems.size());
        for (size_t i = 0; i < order.size(); ++i) {
            sorted.push_back(stems[order[i]]);
            sorted.back().row = rows[i];
        }
        stems = std::move(sorted);
    }

    void snap(const std::vector<Stem>& stems, const std::vector<Edge>& edges, int32_t axis)
    {
        const float k = std::clamp(l_ * 0.0625f - 0.875f, 0.0f, 1.0f);
        const uint8_t touched = axis == 0 ? yTouched : xTouched;
        auto move = [&](const Edge& edge, float by) {
            for (int32_t index : edge.points) {
                HintPoint& point = points_[size_t(index)];
                if (point.flags & touched)
                    continue;
                (axis == 0 ? point.hintedY : point.hintedX) = (axis == 0 ? point.y : point.x) + by;
                point.flags |= touched;
            }
        };
        for (const Stem& stem : stems) {
            const float shift = float(stem.row.row) + 0.5f - stem.row.position;
            move(edges[size_t(stem.edge)], shift);
            float width = std::max(0.5f, stem.width);
            if (width < 1)
                width = k + (1 - k) * width;
            move(edges[size_t(stem.partner)], shift + (width - stem.width));
        }
    }

    void interpolate()
    {
        for (const Contour& contour : contours_) {
            interpolateAxis(contour, xTouched, &HintPoint::x, &HintPoint::hintedX);
            interpolateAxis(contour, yTouched, &HintPoint::y, &HintPoint::hintedY);
        }
    }

    void interpolateAxis(const Contour& contour, uint8_t touched, float HintPoint::*original, float HintPoint::*hinted)
    {
        std::vector<int32_t> marks;
        for (int32_t i = contour.first; i < contour.first + contour.count; ++i) {
            if (points_[size_t(i)].flags & touched)
                marks.push_back(i);
        }
        if (marks.empty())
            return;
        for (size_t m = 0; m < marks.size(); ++m) {
            const HintPoint& from = points_[size_t(marks[m])];
            const HintPoint& to = points_[size_t(marks[(m + 1) % marks.size()])];
            for (int32_t i = next(marks[m]); i != marks[(m + 1) % marks.size()]; i = next(i)) {
                HintPoint& point = points_[size_t(i)];
                point.*hinted = interpolated(from.*original, to.*original, from.*hinted, to.*hinted, point.*original);
            }
            if (marks.size() == 1)
                break;
        }
    }

    static float interpolated(float a, float b, float hintedA, float hintedB, float p)
    {
        if (a == b)
            return hintedA + (p - a);
        const float t = (p - a) / (b - a);
        if (t < 0)
            return hintedA + (p - a);
        if (t > 1)
            return hintedB + (p - b);
        return hintedA + (hintedB - hintedA) * t;
    }

    void writeBack()
    {
        size_t index = 0;
        for (OutlineElement& element : elements_) {
            if (element.kind == OutlineElement::Curve) {
                element.controlX = points_[index].hintedX;
                element.controlY = points_[index].hintedY;
                ++index;
            }
            element.x = points_[index].hintedX;
            element.y = points_[index].hintedY;
            ++index;
        }
    }

    std::vector<OutlineElement>& elements_;
    float l_;
    int32_t orientation_ = 0;
    std::vector<HintPoint> points_;
    std::vector<Contour> contours_;
    std::vector<Segment> segments_;
};

// --- stroked outlines -----------------------------------------------------------------------------

struct Anchor {
    float coordinate;
    float row;
};

// The nearest unmerged lines below and above the coordinate, else the outline's bounds as fixed anchors.
void bracketingLine(const std::vector<HintRow>& rows, float coordinate, float low, float high, Anchor& below, Anchor& above)
{
    below = {low, low};
    above = {high, high};
    bool haveBelow = false, haveAbove = false;
    for (const HintRow& row : rows) {
        if (row.merged)
            continue;
        if (row.position < coordinate && (!haveBelow || row.position > below.coordinate)) {
            below = {row.position, float(row.row)};
            haveBelow = true;
        } else if (row.position > coordinate && (!haveAbove || row.position < above.coordinate)) {
            above = {row.position, float(row.row)};
            haveAbove = true;
        }
    }
}

float snapStrokeCoordinate(const std::vector<HintRow>& rows, float coordinate, float across, bool onCurve, float low, float high)
{
    if (onCurve) {
        for (const HintRow& row : rows) {
            if (across >= row.extentMin && across <= row.extentMax && std::fabs(coordinate - row.position) <= strokeOnLine)
                return float(row.row);
        }
    }
    Anchor below, above;
    bracketingLine(rows, coordinate, low, high, below, above);
    if (above.coordinate == below.coordinate)
        return below.row + (coordinate - below.coordinate);
    return below.row + (coordinate - below.coordinate) * (above.row - below.row) / (above.coordinate - below.coordinate);
}

HintRow strokeLine(float coordinate, float from, float to)
{
    HintRow row;
    row.position = coordinate;
    row.extentMin = std::min(from, to);
    row.extentMax = std::max(from, to);
    row.row = saturatingInt(std::floor(coordinate + 0.5f));
    row.alternative = coordinate < float(row.row) ? row.row - 1 : row.row;
    return row;
}

} // namespace

void sortByPosition(std::vector<HintRow>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        size_t least = i;
        for (size_t j = i + 1; j < rows.size(); ++j) {
            if (rows[j].position < rows[least].position)
                least = j;
        }
        std::swap(rows[i], rows[least]);
    }
}

void collectNeighbours(std::vector<HintRow>& rows)
{
    for (size_t i = 0; i < rows.size(); ++i) {
        HintRow& row = rows[i];
        row.neighbourCount = 0;
        for (size_t j = i; j-- > 0 && row.neighbourCount < 4;) {
            const HintRow& candidate = rows[j];
            if (candidate.row < row.row - 3 ||
                overlap(row.extentMin, row.extentMax, candidate.extentMin, candidate.extentMax) <= 0.2f)
                continue;
            bool covered = false;
            for (int32_t n = 0; n < row.neighbourCount; ++n) {
                const HintRow& kept = rows[size_t(row.neighbours[n])];
                covered = covered || overlap(candidate.extentMin, candidate.extentMax, kept.extentMin, kept.extentMax) > 0;
            }
            if (!covered)
                row.neighbours[row.neighbourCount++] = int32_t(j);
        }
    }
}

void resolveRows(std::vector<HintRow>& rows)
{
    for (HintRow& row : rows)
        row.chainMovable = true;
    for (size_t i = 0; i < rows.size(); ++i) {
        HintRow& row = rows[i];
        for (int32_t n = 0; n < row.neighbourCount; ++n) {
            HintRow& neighbour = rows[size_t(row.neighbours[n])];
            if (neighbour.row != row.row - 1)
                continue;
            if (neighbour.mayStepDown) {
                neighbour.row = neighbour.alternative;
                neighbour.mayStepDown = neighbour.chainMovable = false;
            } else if (neighbour.chainMovable) {
                std::vector<int32_t> chain{row.neighbours[n]};
                while (!chain.empty()) {
                    HintRow& moving = rows[size_t(chain.back())];
                    chain.pop_back();
                    if (!moving.chainMovable)
                        continue;
                    moving.row = moving.alternative;
                    moving.mayStepDown = moving.chainMovable = false;
                    for (int32_t m = 0; m < moving.neighbourCount; ++m)
                        chain.push_back(moving.neighbours[m]);
                }
            } else if (row.row == row.alternative) {
                ++row.row;
            }
        }
        int32_t highest = INT32_MIN;
        for (int32_t n = 0; n < row.neighbourCount; ++n) {
            const HintRow& neighbour = rows[size_t(row.neighbours[n])];
            if (!neighbour.chainMovable || std::abs(neighbour.alternative - row.alternative) <= 1)
                row.chainMovable = false;
            highest = std::max(highest, neighbour.row);
        }
        if (row.neighbourCount == 0) {
            row.mayStepDown = row.alternative < row.row;
        } else if (row.row == highest + 1) {
            row.row = highest;
            row.mayStepDown = row.chainMovable = false;
            row.merged = true;
        } else {
            row.mayStepDown = row.alternative < row.row && row.alternative > highest + 1;
        }
    }
}

bool hintFilledOutline(std::vector<OutlineElement>& elements, float l)
{
    return FillHinter(elements, l).run();
}

bool hintStrokedOutline(std::vector<OutlineElement>& elements, float& strokeWidth, const OutlineBounds& bounds)
{
    if (elements.empty() || elements.front().kind != OutlineElement::Move)
        return false;
    std::vector<HintRow> across;
    std::vector<HintRow> down;
    float x = 0, y = 0;
    for (const OutlineElement& element : elements) {
        if (element.kind == OutlineElement::Line) {
            if (element.y == y && element.x != x)
                across.push_back(strokeLine(y, x, element.x));
            else if (element.x == x && element.y != y)
                down.push_back(strokeLine(x, y, element.y));
        }
        x = element.x;
        y = element.y;
    }
    for (std::vector<HintRow>* rows : {&across, &down}) {
        sortByPosition(*rows);
        collectNeighbours(*rows);
        resolveRows(*rows);
    }

    float rounded = std::floor(strokeWidth);
    if (strokeWidth - rounded >= 0.5078125f)
        rounded += 1;
    rounded = std::max(rounded, 1.0f);
    // Odd widths centre on samples, even ones on pixel boundaries.
    const float shift = std::fmod(rounded, 2.0f) == 0 ? 0.5f : 0;
    for (OutlineElement& element : elements) {
        const float oldX = element.x;
        element.x = snapStrokeCoordinate(down, element.x, element.y, true, bounds.minX, bounds.maxX) + shift;
        element.y = snapStrokeCoordinate(across, element.y, oldX, true, bounds.minY, bounds.maxY) + shift;
        if (element.kind == OutlineElement::Curve) {
            element.controlX = snapStrokeCoordinate(down, element.controlX, 0, false, bounds.minX, bounds.maxX) + shift;
            element.controlY = snapStrokeCoordinate(across, element.controlY, 0, false, bounds.minY, bounds.maxY) + shift;
        }
    }
    strokeWidth = rounded;
    return true;
}

} // namespace render
