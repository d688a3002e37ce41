#include "fonts/layout/LineBreaker.h"

#include "fonts/core/EngineAllocator.h"
#include "fonts/core/TextBreaks.h"
#include "fonts/core/TextRotation.h"
#include "fonts/core/UnicodeProperties.h"
#include "fonts/layout/DecimalTokenMatcher.h"
#include "fonts/layout/ElementArray.h"
#include "fonts/layout/JustifierRules.h"
#include "fonts/layout/SoftHyphenBreaker.h"
#include "fonts/layout/TabStopSource.h"
#include "fonts/layout/WidthAccumulator.h"

#include <algorithm>
#include <climits>

namespace fonts {

namespace {

constexpr uint32_t kNone = UINT32_MAX;
constexpr uint32_t kTabClass = 1;
constexpr uint32_t kBreakClassSource = 2;

enum TabAlignment : uint32_t { kNoTab, kStartTab, kCentreTab, kDecimalTab, kEndTab };

struct BreakClassContext
{
    const ElementArray* array;
    const JustifierRules* rules;
};

constexpr uint32_t kLevels = 64;

// The level structure of the clusters measured so far, enough to find where the next cluster lands
// in the line's visual order (rule L2): a cluster logically last sits at one end of every run that
// holds it, so its neighbours are found by climbing those runs.
struct VisualRuns
{
    uint32_t last;            // start of the cluster measured last, kNone before the first
    uint32_t lastLevel;
    uint32_t start[kLevels];  // start of the trailing run at level >= k, for k <= lastLevel

    void append(uint32_t cluster, uint32_t level)
    {
        for (uint32_t k = 0; k <= level; ++k)
            if (last == kNone || k > lastLevel)
                start[k] = cluster;
        last = cluster;
        lastLevel = level;
    }
};

struct MeasureState
{
    uint32_t baseLevel;
    uint32_t lineStart;
    bool pendingTab;
    uint32_t tabAlignment;
    uint32_t tabIndex;
    int32_t tabSpace;
    uint32_t breakClass;
    uint32_t deferredStart, deferredEnd;
    bool spacing;
    VisualRuns runs;
};

struct Candidate
{
    bool valid = false;
    uint32_t end = 0;
    uint32_t visibleEnd = 0;
    MeasureState state{};
    WidthAccumulator* acc = nullptr;
};

struct Measurer
{
    ElementArray* a;
    JustifierRules* rules;
    TabStopSource* tabs;
    DecimalTokenMatcher* decimal;
    int32_t width;
    uint32_t paragraphEnd;
    MeasureState st;
    WidthAccumulator* acc;

    int32_t advances(uint32_t first, uint32_t end) const
    {
        int32_t sum = 0;
        for (uint32_t i = first; i < end; ++i)
            sum += a->advance(i);
        return sum;
    }

    uint32_t levelOf(uint32_t cluster) const { return a->bidiLevel(cluster) & (kLevels - 1); }

    uint32_t clusterBefore(uint32_t cluster) const
    {
        uint32_t i = cluster - 1;
        while (i > st.lineStart && !a->hasBoundary(i, ElementArray::kClusterBoundary))
            --i;
        return i;
    }

    // The cluster at the left or right visual end of [first, end), a run of clusters at levels >= level.
    uint32_t visualEdge(uint32_t first, uint32_t end, uint32_t level, bool right) const
    {
        for (;; ++level) {
            if (right == ((level & 1) == 0)) {
                const uint32_t last = clusterBefore(end);
                if (levelOf(last) == level)
                    return last;
                first = std::max(first, last);
                while (first > st.lineStart && levelOf(clusterBefore(first)) > level)
                    first = clusterBefore(first);
            } else {
                if (levelOf(first) == level)
                    return first;
                uint32_t e = a->clusterEnd(first, end);
                while (e < end && levelOf(e) > level)
                    e = a->clusterEnd(e, end);
                end = e;
            }
        }
    }

    // Where the cluster lands among the clusters of runs, logically all before it: every run of
    // level k that holds it ends with it, so on the side facing into the run (left for even k) its
    // neighbour is the run's previous member, and on the other side the search climbs a level.
    void visualNeighbours(const VisualRuns& runs, uint32_t cluster, uint32_t* leftOut, uint32_t* rightOut) const
    {
        uint32_t left = kNone, right = kNone;
        const uint32_t level = levelOf(cluster);
        if (runs.last != kNone && runs.lastLevel >= level) {
            const uint32_t n = runs.lastLevel == level
                ? runs.last
                : visualEdge(runs.start[level + 1], cluster, level + 1, (level & 1) == 0);
            ((level & 1) ? right : left) = n;
        }
        for (uint32_t k = level; k-- > 0 && runs.last != kNone && (left == kNone || right == kNone);) {
            uint32_t& side = (k & 1) ? right : left;
            if (side != kNone)
                continue;
            const uint32_t runStart = runs.lastLevel >= k + 1 ? runs.start[k + 1] : cluster;
            if (runStart == st.lineStart)
                continue;
            const uint32_t sibling = runStart == cluster ? runs.last : clusterBefore(runStart);
            if (levelOf(sibling) >= k)
                side = sibling;
        }
        *leftOut = left;
        *rightOut = right;
    }

    // A missing neighbour counts as class 2 at size 0.
    uint32_t classOf(uint32_t cluster) const { return cluster == kNone ? 2 : a->justificationClass(cluster); }

    // The left member's share of the pair (left, right), added with the sign.
    void addLeftShare(uint32_t left, uint32_t right, int32_t sign)
    {
        if (left == kNone)
            return;
        const uint32_t own = classOf(left), neighbour = classOf(right);
        acc->add(rules->pairSpacing(own, neighbour, 0), sign * a->fontSize(left));
        if (rules->allowsTracking(own, neighbour, 0))
            acc->addNatural(sign * Fixed11Mul(a->trackingRight(left), a->fontSize(left)));
    }

    // The right member's share; its tracking is scaled by trackingSize.
    void addRightShare(uint32_t right, uint32_t left, int32_t sign, Fixed11 trackingSize)
    {
        if (right == kNone)
            return;
        const uint32_t own = classOf(right), neighbour = classOf(left);
        acc->add(rules->pairSpacing(own, neighbour, 1), sign * a->fontSize(right));
        if (rules->allowsTracking(own, neighbour, 1))
            acc->addNatural(sign * Fixed11Mul(a->trackingLeft(right), trackingSize));
    }

    // The cluster goes between its visual neighbours: their pair is taken out, its two pairs added.
    void addNeighbourPairs(uint32_t cluster)
    {
        uint32_t left, right;
        visualNeighbours(st.runs, cluster, &left, &right);
        // Continuing the left neighbour's run, the cluster's share with the right one equals the
        // left neighbour's old share: both are left alone.
        const bool continuesRun = left != kNone && a->justificationClass(left) == a->justificationClass(cluster)
            && a->fontSize(left) == a->fontSize(cluster) && a->trackingRight(left) == a->trackingRight(cluster);
        if (!continuesRun)
            addLeftShare(left, right, -1);
        if (right != kNone)
            addRightShare(right, left, -1, a->fontSize(right));
        addLeftShare(left, cluster, 1);
        addRightShare(cluster, left, 1, a->fontSize(cluster));
        if (!continuesRun)
            addLeftShare(cluster, right, 1);
        // The host scales the right neighbour's tracking by its new left neighbour's size.
        if (right != kNone)
            addRightShare(right, cluster, 1, queryEngineFeature(a->allocator, 2) ? a->fontSize(cluster) : a->fontSize(right));
    }

    void measureOne(uint32_t first, uint32_t end)
    {
        const int32_t before = acc->natural();
        if (st.spacing)
            addNeighbourPairs(first);
        st.runs.append(first, levelOf(first));
        const int32_t sum = advances(first, end);
        const SpacingRecord* record = rules->classSpacing(a->justificationClass(first));
        if (record)
            acc->add(record, sum);
        else
            acc->addNatural(sum);
        st.deferredStart = st.deferredEnd = end;
        if (!st.pendingTab || st.tabAlignment < kCentreTab)
            return;
        const int32_t g = acc->natural() - before;
        int32_t taken = 0;
        if (st.tabAlignment == kCentreTab) {
            taken = g / 2;
        } else if (st.tabAlignment == kEndTab) {
            taken = g;
        } else {
            const uint32_t side = a->decimalTabSide(first);
            taken = side == 1 ? g : side == 2 ? g / 2 : 0;
        }
        if (taken > st.tabSpace)
            taken = st.tabSpace;
        if (taken <= 0)
            return;
        st.tabSpace -= taken;
        a->setPositions(st.tabIndex, 0, 0, st.tabSpace, 0);
        a->setExtent(st.tabIndex, 0, st.tabSpace);
        acc->addNatural(-taken);
    }

    void measureDeferred()
    {
        for (uint32_t p = st.deferredStart; p < st.deferredEnd;) {
            const uint32_t e = a->clusterEnd(p, st.deferredEnd);
            const uint32_t deferredEnd = st.deferredEnd;
            measureOne(p, e);
            st.deferredEnd = deferredEnd;
            p = e;
        }
        st.deferredStart = st.deferredEnd;
    }

    void markDecimalSides(uint32_t tab)
    {
        uint32_t token = kNone;
        uint32_t stop = tab + 1;
        uint32_t lowest = st.baseLevel;
        for (; stop < paragraphEnd && a->justificationClass(stop) != kTabClass; ++stop) {
            if (token == kNone && decimal && decimal->startsToken(a->textOffset(stop)))
                token = stop;
            if (a->bidiLevel(stop) < lowest)
                lowest = a->bidiLevel(stop);
        }
        if (token == kNone) {
            st.tabAlignment = kEndTab;
            return;
        }
        for (uint32_t i = tab + 1; i < stop; ++i) {
            if (i < token)
                a->setDecimalTabSide(i, (st.baseLevel - lowest - 1) & 1);
            else if (i == token)
                a->setDecimalTabSide(i, 2);
            else
                a->setDecimalTabSide(i, ((lowest - st.baseLevel) & 1) ? 1 : 0);
        }
    }

    void measureCluster(uint32_t p, uint32_t end)
    {
        const uint32_t cls = a->justificationClass(p);
        if (cls != kTabClass || !tabs) {
            if (cls != kTabClass && a->isText(p) && rules->isTrailingSpace(cls)) {
                if (st.deferredEnd != p)
                    st.deferredStart = p;
                st.deferredEnd = end;
                return;
            }
            measureDeferred();
            measureOne(p, end);
            return;
        }
        measureDeferred();
        a->setPositions(p, 0, 0, 0, 0);
        a->setExtent(p, 0, 0);
        measureOne(p, end);
        const int32_t w = acc->natural();
        TabStopSource::Stop stop{};
        int32_t space;
        if (tabs->nextStop(w, &stop) && stop.position <= width) {
            st.tabAlignment = stop.alignment;
            space = stop.position - w;
        } else {
            st.tabAlignment = kStartTab;
            space = width == INT32_MAX ? 0 : width - w;
            if (end < paragraphEnd + 1 && a->breakOpportunity(end) == 1)
                a->setBreakOpportunity(end, 2);
            if (space < 2048)
                space = tabs->givesPixelWithoutRoom(space) ? 2048 : 0;
        }
        if (space < 0)
            space = 0;
        acc->addNatural(space);
        acc->reset();
        a->setPositions(p, 0, 0, space, 0);
        a->setExtent(p, 0, space);
        st.pendingTab = true;
        st.tabIndex = p;
        st.tabSpace = space;
        if (st.tabAlignment == kStartTab) {
            st.tabAlignment = kNoTab;
            st.pendingTab = false;
        } else if (st.tabAlignment == kDecimalTab) {
            markDecimalSides(p);
        }
    }
};

void snapshot(Candidate& c, const Measurer& m, uint32_t end)
{
    c.valid = true;
    c.end = end;
    c.visibleEnd = m.st.deferredEnd == end ? m.st.deferredStart : end;
    c.state = m.st;
    c.state.breakClass = m.a->breakOpportunity(end);
    c.acc = WidthAccumulator::assign(c.acc, m.acc);
}

void releaseCandidate(Candidate& c)
{
    WidthAccumulator::destroy(c.acc);
    c = Candidate{};
}

} // namespace

uint32_t LineBreaker::lineBreakClassOf(void* context, int32_t index)
{
    const auto* c = static_cast<const BreakClassContext*>(context);
    const uint32_t kind = c->array->kind(uint32_t(index));
    if (kind == ElementArray::kEmbeddedRun)
        return 12;
    if (!c->array->isText(uint32_t(index)))
        return 26;
    const uint32_t code = c->array->code(uint32_t(index));
    const int32_t own = c->rules ? c->rules->lineBreakClass(code) : -1;
    return own >= 0 ? uint32_t(own) : lineBreakClass(code);
}

void LineBreaker::computeBreakOpportunities(ElementArray* array, uint32_t first, uint32_t end,
                                            const JustifierRules* rules)
{
    computeBreakOpportunities(array, first, end, rules, 0);
}

// An embedded run's content is classified with its own rotation combined with the run's.
void LineBreaker::computeBreakOpportunities(ElementArray* array, uint32_t first, uint32_t end,
                                            const JustifierRules* rules, TextRotationCode outerRotation)
{
    for (uint32_t i = first; i < end; ++i) {
        const uint32_t kind = array->kind(i);
        const TextRotationCode rotation = combineTextRotation(outerRotation, array->rotation(i));
        if (kind == ElementArray::kUnmapped) {
            const int32_t pc = rules->punctuationClass(array->code(i), isSidewaysRotation(rotation));
            array->setPunctuationClass(i, pc < 0 ? 3 : uint32_t(pc));
        } else if (kind == ElementArray::kEmbeddedRun) {
            if (ElementArray* child = array->embeddedRun(i))
                computeBreakOpportunities(child, 0, child->count, rules, rotation);
        }
    }
    for (uint32_t i = first; i < end;) {
        const uint32_t kind = array->kind(i);
        if (kind != ElementArray::kUnmapped) {
            array->setJustificationClass(i, kind == ElementArray::kGraphic ? 3 : kind == ElementArray::kEmbeddedRun ? 4 : 0);
            ++i;
            continue;
        }
        uint32_t stretchEnd = i + 1;
        while (stretchEnd < end && array->kind(stretchEnd) == ElementArray::kUnmapped)
            ++stretchEnd;
        rules->assignClasses(array, i, stretchEnd);
        i = stretchEnd;
    }
    BreakClassContext context{array, rules};
    for (int32_t pos = int32_t(first); pos < int32_t(end);) {
        int32_t kind = 0;
        int32_t next = findLineBreak(pos, int32_t(end), lineBreakClassOf, &context, &kind);
        if (next <= pos)
            next = pos + 1;
        if (array->breakOpportunity(uint32_t(next)) == 0)
            array->setBreakOpportunity(uint32_t(next), kind == kMandatoryBreak ? 3 : kBreakClassSource);
        pos = next;
    }
    for (uint32_t j = first; j <= end; ++j)
        if (array->breakOpportunity(j) == 0)
            array->setBreakOpportunity(j, 1);
    array->setBreakOpportunity(end, 3);
}

uint32_t LineBreaker::breakLine(ElementArray* array, uint32_t start, uint32_t paragraphEnd, Fixed11 width,
                                bool fitSomething, bool noHyphenation, JustifierRules* rules, TabStopSource* tabs,
                                DecimalTokenMatcher* decimalMatcher, SoftHyphenBreaker* softHyphens,
                                LineResult* result)
{
    if (hasEngineError(&array->error))
        return paragraphEnd;
    *result = LineResult{start, start, 0, 0, 0, 0};
    paragraphEnd = uint32_t(int32_t(paragraphEnd) + array->undoSplicesFrom(start));
    const int32_t mode = rules->lineJustification();
    Measurer m{array, rules, tabs, decimalMatcher, width, paragraphEnd, {}, WidthAccumulator::create(array->allocator, &array->error)};
    if (!m.acc)
        return paragraphEnd;
    Candidate fitting, overflowing, emergency;
    auto measure = [&](bool spacing) {
        m.acc->reset();
        m.acc->naturalWidth = 0;
        m.st = MeasureState{array->paragraphLevel > 0 ? uint32_t(array->paragraphLevel) : 0, start, false, kNoTab, 0, 0,
                            0, start, start, spacing, VisualRuns{kNone, 0, {}}};
        fitting.valid = overflowing.valid = emergency.valid = false;
        bool firstAtom = true;
        for (uint32_t pos = start; pos < paragraphEnd && !hasEngineError(&array->error);) {
            const uint32_t e = array->clusterEnd(pos, paragraphEnd);
            m.measureCluster(pos, e);
            pos = e;
            if (!array->hasBoundary(e, ElementArray::kAtomBoundary))
                continue;
            const uint32_t opportunity = array->breakOpportunity(e);
            if (opportunity == 1 && fitting.valid)
                continue;
            const bool overflows = width != INT32_MAX && width < m.acc->natural();
            if (!fitting.valid && width != INT32_MAX && (!overflows || (fitSomething && firstAtom)))
                snapshot(emergency, m, e);
            firstAtom = false;
            if (opportunity == 2 || opportunity == 3) {
                if (overflows) {
                    snapshot(overflowing, m, e);
                    break;
                }
                snapshot(fitting, m, e);
            }
            if (opportunity == 3)
                break;
        }
    };
    auto choose = [&]() -> Candidate* {
        if (fitting.valid)
            return &fitting;
        if (emergency.valid)
            return overflowing.valid && overflowing.acc->natural() <= emergency.acc->natural() ? &overflowing : &emergency;
        return nullptr;
    };
    auto unstretched = [&](const Candidate* c) {
        const uint32_t end = c ? c->end : start;
        return mode == JustifierRules::unjustified || (mode == JustifierRules::allButLast && end == paragraphEnd)
            || (mode == JustifierRules::allButMandatoryBreak && array->breakOpportunity(end) == 3);
    };

    const bool spacingFirst = !rules->measuresWithoutSpacing() || array->hasTracking;
    measure(spacingFirst);
    Candidate* chosen = choose();
    if (!spacingFirst && chosen && !unstretched(chosen)
        && (rules->wantsSpacingPass(*chosen->acc) || (overflowing.valid && rules->wantsSpacingPass(*overflowing.acc)))) {
        measure(true);
        chosen = choose();
    }
    bool allowHyphenation = !noHyphenation;
    if (mode != JustifierRules::unjustified && fitting.valid && overflowing.valid) {
        bool useFitting = true;
        rules->chooseBreak(*fitting.acc, fitting.end, *overflowing.acc, overflowing.end, width, array, &useFitting,
                           &allowHyphenation);
        allowHyphenation = allowHyphenation && !noHyphenation;
        chosen = useFitting ? &fitting : &overflowing;
    }

    if (chosen && allowHyphenation && softHyphens && overflowing.valid && chosen->end < overflowing.visibleEnd) {
        SoftHyphenBreaker::Points* points =
            softHyphens->points(array->textOffset(chosen->end), array->textOffset(overflowing.visibleEnd));
        Candidate hyphenated;
        uint32_t wordEnd = overflowing.visibleEnd;
        const uint32_t from = chosen->end;
        while (points && softHyphens->hasMore(points) && !hasEngineError(&array->error)) {
            softHyphens->nextPoint(points);
            uint32_t fragmentFirst = 0, fragmentEnd = 0;
            ElementArray* fragment = softHyphens->makeFragment(points, &array->error, &fragmentFirst, &fragmentEnd);
            if (!fragment)
                break;
            const uint32_t after = array->splice(from, wordEnd, fragment, fragmentFirst, fragmentEnd);
            softHyphens->releaseFragment(fragment);
            const int32_t change = int32_t(after) - int32_t(wordEnd);
            m.st = chosen->state;
            WidthAccumulator::assign(m.acc, chosen->acc);
            for (uint32_t p = from; p < after;) {
                const uint32_t e = array->clusterEnd(p, after);
                m.measureCluster(p, e);
                p = e;
            }
            m.measureDeferred();
            // Justified lines let the rules weigh the new candidate against the best so far.
            bool better = m.acc->fits(width);
            if (mode != JustifierRules::unjustified) {
                const Candidate& best = hyphenated.valid ? hyphenated : *chosen;
                bool keepBest = true, unused = false;
                rules->chooseBreak(*best.acc, best.end, *m.acc, after, width, array, &keepBest, &unused);
                better = !keepBest;
            }
            if (better) {
                snapshot(hyphenated, m, after);
                paragraphEnd = uint32_t(int32_t(paragraphEnd) + change);
                wordEnd = after;
            } else {
                // The paragraph end never took this splice, so undoing it leaves the end alone.
                array->undoSplice(from, false);
            }
        }
        if (points)
            softHyphens->releasePoints(points);
        if (hyphenated.valid) {
            WidthAccumulator* kept = WidthAccumulator::assign(fitting.acc, hyphenated.acc);
            fitting = hyphenated;
            fitting.acc = kept;
            chosen = kept ? &fitting : chosen;
        }
        releaseCandidate(hyphenated);
    }

    const uint32_t lineEnd = chosen ? chosen->end : start;
    const uint32_t visibleEnd = chosen ? chosen->visibleEnd : start;
    for (uint32_t j = start + 1; j < lineEnd; ++j)
        array->setLineEnd(j, false);
    array->setLineEnd(lineEnd, true);
    const int32_t natural = chosen ? chosen->acc->natural() : 0;
    int32_t target = width;
    if (unstretched(chosen) || width == INT32_MAX)
        target = width < natural ? width : natural;
    JustificationSolution solution{};
    const int32_t justified = chosen ? chosen->acc->solve(target, &solution, false) : 0;

    // Spacing: clusters up to the last tab keep their optimum.
    const bool spacing = chosen && chosen->state.spacing;
    uint32_t lastTabEnd = start;
    for (uint32_t i = start; i < visibleEnd; ++i)
        if (array->justificationClass(i) == kTabClass)
            lastTabEnd = i + 1;
    // The final visual neighbours of every cluster, built by inserting the clusters in logical order.
    const uint32_t span = visibleEnd - start;
    auto* neighbours = span && spacing
        ? static_cast<uint32_t*>(array->allocator->allocate(array->allocator, sizeof(uint32_t) * 2 * span))
        : nullptr;
    if (span && spacing && !neighbours)
        setEngineError(&array->error, ErrorKind::outOfMemory, EngineModule::layout, 72);
    if (neighbours) {
        uint32_t* leftOf = neighbours;
        uint32_t* rightOf = neighbours + span;
        VisualRuns runs{kNone, 0, {}};
        for (uint32_t p = start; p < visibleEnd; p = array->clusterEnd(p, visibleEnd)) {
            uint32_t left, right;
            m.visualNeighbours(runs, p, &left, &right);
            leftOf[p - start] = left;
            rightOf[p - start] = right;
            if (left != kNone)
                rightOf[left - start] = p;
            if (right != kNone)
                leftOf[right - start] = p;
            runs.append(p, m.levelOf(p));
        }
    }
    for (uint32_t p = start; p < visibleEnd;) {
        const uint32_t e = array->clusterEnd(p, visibleEnd);
        const bool frozen = e <= lastTabEnd;
        const uint32_t cls = array->justificationClass(p);
        int32_t before = 0, after = 0;
        if (neighbours) {
            const Fixed11 size = array->fontSize(p);
            const uint32_t left = m.classOf(neighbours[p - start]);
            const uint32_t right = m.classOf(neighbours[span + p - start]);
            before = SpacingRecord::spacingFor(solution, rules->pairSpacing(cls, left, 1), size, frozen);
            if (rules->allowsTracking(cls, left, 1))
                before += Fixed11Mul(array->trackingLeft(p), size);
            after = SpacingRecord::spacingFor(solution, rules->pairSpacing(cls, right, 0), size, frozen);
            if (rules->allowsTracking(cls, right, 0))
                after += Fixed11Mul(array->trackingRight(p), size);
        }
        if (const SpacingRecord* record = rules->classSpacing(cls)) {
            const int32_t sum = m.advances(p, e);
            after += SpacingRecord::spacingFor(solution, record, sum, frozen) - sum;
        }
        array->setSpacingBefore(p, before);
        for (uint32_t k = p; k < e; ++k)
            array->setSpacingAfter(k, 0);
        array->setSpacingAfter(e - 1, after);
        p = e;
    }
    if (neighbours)
        array->allocator->free(array->allocator, neighbours);
    for (uint32_t k = visibleEnd; k < lineEnd; ++k) {
        array->setSpacingBefore(k, 0);
        array->setSpacingAfter(k, 0);
    }
    *result = LineResult{visibleEnd, lineEnd, natural, justified, chosen && chosen->state.pendingTab ? 1u : 0u,
                         chosen ? chosen->state.breakClass : 0};
    WidthAccumulator::destroy(m.acc);
    releaseCandidate(fitting);
    releaseCandidate(overflowing);
    releaseCandidate(emergency);

    rules->setLineJustification(JustifierRules::unjustified);
    for (uint32_t i = start; i < lineEnd; ++i) {
        if (array->kind(i) != ElementArray::kEmbeddedRun || !array->embeddedRun(i))
            continue;
        ElementArray* child = array->embeddedRun(i);
        LineResult inner;
        breakLine(child, 0, child->count, INT32_MAX, true, true, rules, nullptr, nullptr, nullptr, &inner);
    }
    rules->setLineJustification(mode);
    return paragraphEnd;
}

} // namespace fonts
