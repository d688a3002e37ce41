#include "fonts/truetype/TrueTypeInterpreter.h"

#include "fonts/core/FixedPoint.h"
#include "fonts/scaler/ScalerMath.h"
#include "fonts/truetype/HintGlobalState.h"
#include "fonts/truetype/TrueTypeArithmetic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace fonts {

namespace {

enum class ProjectAxis : uint8_t { x, y, vector, dualVector };
enum class MoveAxis : uint8_t { x, y, freedom };
enum CvtAccess : uint8_t { kCvtPlain, kCvtStretched };

constexpr int16_t kOne2Dot14 = 0x4000;

// Instruction sequences that misbehave under horizontal oversampling; matched byte for byte.
constexpr uint8_t kS1[] = {0x20, 0x20, 0xb0, 0x01, 0x60, 0x46, 0xb0, 0x40, 0x23, 0x42, 0x2f, 0xb0,
                           0x01, 0x60, 0x20, 0xb0, 0x64, 0xe0, 0x00, 0xb0, 0x03, 0xe0, 0x01};
constexpr uint8_t kS2[] = {0xb0, 0x00, 0x45, 0xb0, 0x0a, 0x8b, 0x1b, 0xb0, 0x00, 0x59, 0xb1,
                           0x21, 0x01, 0x88, 0x52, 0x58, 0xb0, 0x08, 0x63, 0x59, 0x42};
constexpr uint8_t kS3[] = {0x01, 0x20, 0xb0, 0x03, 0x25, 0x23, 0x4a, 0xb0, 0x40,
                           0x60, 0xb0, 0x20, 0x63, 0x20, 0xb0, 0x00, 0x52, 0x58};
constexpr uint8_t kS4[] = {0xbd, 0x00, 0x0c, 0xff, 0xfb, 0x00, 0x08, 0xff, 0xd6,
                           0x00, 0x02, 0xff, 0xd6, 0x38, 0x38, 0x38, 0x59};
constexpr uint8_t kS5[] = {0x01, 0x18, 0xb0, 0x18, 0x43, 0x58};
constexpr uint8_t kS6[] = {0x01, 0xb0, 0x18, 0x43, 0x58};
constexpr uint8_t kS7[] = {0x4b, 0x53, 0x23, 0x4b, 0x51, 0x5a, 0x58, 0x38, 0x1b, 0x21, 0x21, 0x59};
constexpr uint8_t kS8[] = {0x23, 0x4b, 0x54, 0x58, 0x20, 0x20, 0x60, 0xb0, 0x01, 0x60, 0x25,
                           0x8a, 0x38, 0x1b, 0x23, 0x21, 0x59, 0xb8, 0xff, 0xff, 0x60};
constexpr uint8_t kS9[] = {0x20, 0x2f, 0xb0, 0x07, 0x2b, 0x5c, 0x58, 0x20, 0x20, 0x47, 0x23, 0x46, 0x61, 0x6a,
                           0x20, 0x58, 0x20, 0x64, 0x62, 0x38, 0x1b, 0x21, 0x21, 0x59, 0x1b, 0x21, 0x59};
constexpr uint8_t kS10[] = {0x4b, 0x54, 0x58, 0x38, 0x1b, 0x21, 0x21, 0x59};
constexpr uint8_t kS11[] = {0xb0, 0x16, 0x43, 0x58};

struct HintLocalState
{
    HintZone* zp0;
    HintZone* zp1;
    HintZone* zp2;
    int16_t projX, projY, freeX, freeY, dualX, dualY;
    int32_t* sp;
    HintZone zones[2];
    HintGlobalState* global;
    int32_t rp0, rp1, rp2;
    int32_t loop;
    int16_t projFree;
    MoveAxis move;
    ProjectAxis project;
    ProjectAxis dualProject;
    CvtAccess cvtAccess;
    int32_t diagonalStretch;
    uint16_t axisFastPath;
    uint32_t error;
    const uint8_t* streamStart;
    const uint8_t* streamEnd;
    uint32_t jumpsLeft, instructionsLeft, callDepthLeft;
    int32_t renderingMode;
    int32_t resultFlags;
    int16_t overscale, xFactor, yFactor, largestFactor;

    GraphicsStateParams& gs() { return global->working; }
    bool isTwilight(const HintZone* zone) const { return zone == &zones[0]; }
    bool glyphProgram() const { return global->programKind == kGlyphProgram; }
    bool compatibilityMode() const { return renderingMode == 7; }
    bool diagonal() const { return projX != 0 && projY != 0; }
    int32_t axisFactor() const { return projX != 0 ? xFactor : yFactor; }

    void fail(uint32_t code)
    {
        if (error == 0)
            error = code;
    }
    int32_t depth() const { return int32_t(sp - global->stack); }
    bool need(int32_t n)
    {
        if (sp < global->stack || sp > global->stack + global->stackSize || depth() < n) {
            fail(kHintStackUnderflow);
            return false;
        }
        return true;
    }
    bool room(int32_t n)
    {
        if (sp < global->stack || int64_t(depth()) + n > global->stackSize) {
            fail(kHintStackOverflow);
            return false;
        }
        return true;
    }
    int32_t pop() { return *--sp; }
    void push(int32_t v)
    {
        if (room(1))
            *sp++ = v;
    }
    bool pointInZone(const HintZone* zone, int32_t p)
    {
        if (p < 0 || p >= zone->pointCount) {
            fail(kHintPointOutOfRange);
            return false;
        }
        return true;
    }

    // Granularity of rounding: 1/16 pixel along an oversampled axis in the compatibility mode.
    int32_t granularity() const
    {
        if (compatibilityMode() && glyphProgram() && (diagonal() || axisFactor() != 1))
            return 4;
        return 64;
    }
};

void computeProjFreeDot(HintLocalState& ls)
{
    const int16_t dot = int16_t(mul2Dot14(ls.projX, ls.freeX) + mul2Dot14(ls.projY, ls.freeY));
    ls.projFree = std::abs(dot) < 1024 ? (dot < 0 ? -kOne2Dot14 : kOne2Dot14) : dot;
    ls.diagonalStretch = 0;
}

int16_t axisDot(int16_t component)
{
    return std::abs(component) >= 1024 ? component : (component < 0 ? -kOne2Dot14 : kOne2Dot14);
}

int32_t projectAlong(const HintLocalState& ls, ProjectAxis axis, int32_t dx, int32_t dy)
{
    switch (axis) {
    case ProjectAxis::x:
        return dx;
    case ProjectAxis::y:
        return dy;
    case ProjectAxis::vector:
        return mulBy2Dot14(dx, ls.projX) + mulBy2Dot14(dy, ls.projY);
    case ProjectAxis::dualVector:
        return mulBy2Dot14(dx, ls.dualX) + mulBy2Dot14(dy, ls.dualY);
    }
    return dx;
}

int32_t project(const HintLocalState& ls, int32_t dx, int32_t dy)
{
    return projectAlong(ls, ls.project, dx, dy);
}

int32_t dualProject(const HintLocalState& ls, int32_t dx, int32_t dy)
{
    return projectAlong(ls, ls.dualProject, dx, dy);
}

void movePoint(HintLocalState& ls, HintZone* zone, int32_t p, int32_t d)
{
    if (!ls.pointInZone(zone, p))
        return;
    switch (ls.move) {
    case MoveAxis::x:
        zone->x[p] += d;
        zone->touch[p] |= 1;
        return;
    case MoveAxis::y:
        zone->y[p] += d;
        zone->touch[p] |= 2;
        return;
    case MoveAxis::freedom:
        break;
    }
    if (ls.projFree == kOne2Dot14) {
        if (ls.freeX != 0) {
            zone->x[p] += mulBy2Dot14(d, ls.freeX);
            zone->touch[p] |= 1;
        }
        if (ls.freeY != 0) {
            zone->y[p] += mulBy2Dot14(d, ls.freeY);
            zone->touch[p] |= 2;
        }
        return;
    }
    if (ls.freeX != 0) {
        zone->x[p] += ls.freeX == ls.projFree ? d : mulDiv(d, ls.freeX, ls.projFree);
        zone->touch[p] |= 1;
    }
    if (ls.freeY != 0) {
        zone->y[p] += ls.freeY == ls.projFree ? d : mulDiv(d, ls.freeY, ls.projFree);
        zone->touch[p] |= 2;
    }
}

int32_t projectionStretch(HintLocalState& ls)
{
    const HintGlobalState& g = *ls.global;
    if (ls.projY == 0)
        return g.xStretch;
    if (ls.projX == 0)
        return g.yStretch;
    if (ls.diagonalStretch != 0)
        return ls.diagonalStretch;
    const int32_t px2 = mulBy2Dot14(ls.projX, ls.projX);
    const int32_t py2 = mulBy2Dot14(ls.projY, ls.projY);
    const int32_t s = FixedMul(px2 << 2, FixedMul(g.xStretch, g.xStretch)) +
                      FixedMul(py2 << 2, FixedMul(g.yStretch, g.yStretch));
    ls.diagonalStretch = s < 65537 ? (fractSqrt(s << 14) + 8192) >> 14 : 0x10000;
    return ls.diagonalStretch;
}

int32_t readCvt(HintLocalState& ls, int32_t i)
{
    if (i < 0 || i >= ls.global->cvtCount)
        return 0;
    const int32_t v = ls.global->cvt[i];
    return ls.cvtAccess == kCvtPlain ? v : FixedMul(v, projectionStretch(ls));
}

int32_t readSingleWidth(HintLocalState& ls)
{
    const int32_t v = ls.gs().singleWidthValue;
    return ls.cvtAccess == kCvtPlain ? v : FixedMul(v, projectionStretch(ls));
}

int32_t applySingleWidthCutIn(HintLocalState& ls, int32_t d)
{
    const int32_t sw = readSingleWidth(ls);
    if (std::abs(std::abs(d) - sw) < ls.gs().singleWidthCutIn)
        return d >= 0 ? sw : -sw;
    return d;
}

// Rounding -------------------------------------------------------------------------------------

int32_t keepSign(int32_t input, int32_t result, int32_t flipValue)
{
    if (input >= 0 ? result < 0 : result > 0)
        return input >= 0 ? flipValue : -flipValue;
    return result;
}

int32_t superRound(HintLocalState& ls, int32_t d, int32_t c, int32_t m)
{
    const GraphicsStateParams& gs = ls.gs();
    const int32_t magnitude = (d >= 0 ? d + c : c - d) * m;
    int32_t r = (gs.phase + ((magnitude + gs.threshold - gs.phase) & gs.periodMask)) / m;
    r = d >= 0 ? r : -r;
    return keepSign(d, r, gs.phase / m);
}

int32_t superRound45(HintLocalState& ls, int32_t d, int32_t c, int32_t m)
{
    const GraphicsStateParams& gs = ls.gs();
    const int32_t magnitude = (d >= 0 ? d + c : c - d) * m;
    const int16_t v = int16_t(gs.threshold + magnitude - gs.phase);
    const int16_t q = div2Dot14(v, gs.period45);
    int32_t r = (gs.phase + mulBy2Dot14(q & -64, gs.period45)) / m;
    r = d >= 0 ? r : -r;
    return keepSign(d, r, gs.phase / m);
}

int32_t roundWith(HintLocalState& ls, RoundState state, int32_t d, int32_t c)
{
    const int32_t g = ls.granularity();
    const int32_t a = d >= 0 ? d + c : c - d; // compensated magnitude
    int32_t r;
    switch (state) {
    case RoundState::toGrid:
        r = (a + g / 2) & -g;
        return keepSign(d, d >= 0 ? r : -r, 0);
    case RoundState::toHalfGrid:
        r = (a & -g) + g / 2;
        return keepSign(d, d >= 0 ? r : -r, g / 2);
    case RoundState::toDoubleGrid:
        r = (a + g / 4) & -(g / 2);
        return keepSign(d, d >= 0 ? r : -r, 0);
    case RoundState::downToGrid:
        r = a & -g;
        return keepSign(d, d >= 0 ? r : -r, 0);
    case RoundState::upToGrid:
        r = (a + g - 1) & -g;
        return keepSign(d, d >= 0 ? r : -r, 0);
    case RoundState::off:
        return keepSign(d, d >= 0 ? a : -a, 0);
    case RoundState::super:
        return superRound(ls, d, c, 64 / g);
    case RoundState::super45:
        return superRound45(ls, d, c, 64 / g);
    }
    return d;
}

int32_t roundValue(HintLocalState& ls, int32_t d, int32_t c)
{
    return roundWith(ls, ls.gs().roundState, d, c);
}

void setSuperRoundState(HintLocalState& ls, int32_t n, bool is45)
{
    GraphicsStateParams& gs = ls.gs();
    int32_t period;
    switch (n & 0xC0) {
    case 0x00:
        period = is45 ? 23 : 32;
        gs.period45 = 5795;
        break;
    case 0x40:
        period = is45 ? 45 : 64;
        gs.period45 = 11591;
        break;
    case 0x80:
        period = is45 ? 91 : 128;
        gs.period45 = 23182;
        break;
    default:
        period = is45 ? 4 : 999;
        gs.period45 = 999;
        break;
    }
    gs.period = int16_t(period);
    if (!is45)
        gs.periodMask = -period;
    switch (n & 0x30) {
    case 0x00:
        gs.phase = 0;
        break;
    case 0x10:
        gs.phase = int16_t((period + 2) >> 2);
        break;
    case 0x20:
        gs.phase = int16_t((period + 1) >> 1);
        break;
    default:
        gs.phase = int16_t((3 * period + 2) >> 2);
        break;
    }
    const int32_t t = n & 0x0F;
    gs.threshold = int16_t(t == 0 ? period - 1 : (period * (t - 4) + 4) >> 3);
    gs.roundState = is45 ? RoundState::super45 : RoundState::super;
    ls.axisFastPath = 0;
}

// Compatibility-mode helpers -------------------------------------------------------------------

bool streamIs(const HintLocalState& ls, const uint8_t* bytes, size_t length)
{
    return size_t(ls.streamEnd - ls.streamStart) == length && std::memcmp(ls.streamStart, bytes, length) == 0;
}

bool streamBeginsWith(const HintLocalState& ls, const uint8_t* bytes, size_t length, size_t longerThan)
{
    return size_t(ls.streamEnd - ls.streamStart) > longerThan && std::memcmp(ls.streamStart, bytes, length) == 0;
}

// Hinting that touches an axis that is not oversampled is reported to the driver.
void noteNonOversampledMove(HintLocalState& ls)
{
    if ((ls.projY != 0 && ls.yFactor == 1) || (ls.projX != 0 && ls.xFactor == 1))
        ls.resultFlags |= kNonOversampledAxisHinted;
}

void noteReferenceToPhantom(HintLocalState& ls)
{
    if (!ls.glyphProgram())
        return;
    const HintZone* z = ls.zp0;
    if (z->contourCount <= 0 || z->contourCount > ls.global->limits.maxContours)
        return;
    const int32_t n = z->contourEnds[z->contourCount - 1];
    if (ls.rp0 == n + 1 || ls.rp0 == n + 2)
        noteNonOversampledMove(ls);
}

// Original distances ---------------------------------------------------------------------------

bool measuresOriginals(const HintLocalState& ls, const HintZone* a, const HintZone* b)
{
    return ls.isTwilight(a) || ls.isTwilight(b) || ls.global->measurementSwitch;
}

// The unhinted distance from zb[pb] to za[pa] along the dual projection.
int32_t originalDistance(HintLocalState& ls, HintZone* za, int32_t pa, HintZone* zb, int32_t pb)
{
    if (measuresOriginals(ls, za, zb))
        return dualProject(ls, za->originalX[pa] - zb->originalX[pb], za->originalY[pa] - zb->originalY[pb]);
    const int32_t dx = za->designX[pa] - zb->designX[pb];
    const int32_t dy = za->designY[pa] - zb->designY[pb];
    const HintGlobalState& g = *ls.global;
    if (g.squareScaling)
        return g.largerAxis.scale(dualProject(ls, dx, dy));
    return dualProject(ls, g.hintedX.scale(dx), g.hintedY.scale(dy));
}

int32_t currentDistance(const HintLocalState& ls, HintZone* za, int32_t pa, HintZone* zb, int32_t pb)
{
    return project(ls, za->x[pa] - zb->x[pb], za->y[pa] - zb->y[pb]);
}

int32_t compensate(int32_t d, int32_t c)
{
    const int32_t r = d >= 0 ? d + c : d - c;
    return keepSign(d, r, 0);
}

// Vector instructions --------------------------------------------------------------------------

void setAxisVectors(HintLocalState& ls, bool xAxis, bool proj, bool freedom)
{
    const int16_t ax = xAxis ? kOne2Dot14 : 0;
    const int16_t ay = xAxis ? 0 : kOne2Dot14;
    if (proj) {
        ls.projX = ax;
        ls.projY = ay;
        ls.project = ls.dualProject = xAxis ? ProjectAxis::x : ProjectAxis::y;
    }
    if (freedom) {
        ls.freeX = ax;
        ls.freeY = ay;
    }
    ls.diagonalStretch = 0;
    if (proj && freedom) {
        ls.projFree = kOne2Dot14;
        ls.move = xAxis ? MoveAxis::x : MoveAxis::y;
        if (ls.axisFastPath)
            ls.axisFastPath = xAxis ? 1 : 2;
        return;
    }
    ls.move = MoveAxis::freedom;
    ls.projFree = proj ? axisDot(xAxis ? ls.freeX : ls.freeY) : axisDot(xAxis ? ls.projX : ls.projY);
    ls.axisFastPath = 0;
}

void vectorToLine(HintLocalState& ls, uint8_t opcode)
{
    if (!ls.need(2))
        return;
    const int32_t p2 = ls.pop();
    const int32_t p1 = ls.pop();
    if (!ls.pointInZone(ls.zp2, p2) || !ls.pointInZone(ls.zp1, p1))
        return;
    const bool perpendicular = opcode & 1;
    auto make = [&](int32_t dx, int32_t dy) {
        UnitVector v = unitVector(dx, dy);
        if (perpendicular)
            v = {int16_t(-v.y), v.x};
        return v;
    };
    const UnitVector v = make(ls.zp1->x[p1] - ls.zp2->x[p2], ls.zp1->y[p1] - ls.zp2->y[p2]);
    if (opcode == 0x08 || opcode == 0x09) {
        ls.freeX = v.x;
        ls.freeY = v.y;
    } else {
        ls.projX = v.x;
        ls.projY = v.y;
        ls.project = ls.dualProject = ProjectAxis::vector;
        if (opcode >= 0x86) {
            const UnitVector d = make(ls.zp1->originalX[p1] - ls.zp2->originalX[p2],
                                      ls.zp1->originalY[p1] - ls.zp2->originalY[p2]);
            ls.dualX = d.x;
            ls.dualY = d.y;
            ls.dualProject = ProjectAxis::dualVector;
        }
    }
    ls.move = MoveAxis::freedom;
    ls.axisFastPath = 0;
    computeProjFreeDot(ls);
}

// Point instructions ---------------------------------------------------------------------------

void mdap(HintLocalState& ls, uint8_t opcode)
{
    if (!ls.need(1))
        return;
    const int32_t p = ls.pop();
    if (!ls.pointInZone(ls.zp0, p))
        return;
    int32_t move = 0;
    if (opcode & 1) {
        const int32_t d = project(ls, ls.zp0->x[p], ls.zp0->y[p]);
        move = roundValue(ls, d, ls.global->compensation[0]) - d;
    }
    movePoint(ls, ls.zp0, p, move);
    ls.rp0 = ls.rp1 = p;
    noteNonOversampledMove(ls);
}

int32_t cutInScale(const HintLocalState& ls)
{
    return ls.compatibilityMode() && ls.glyphProgram() ? 64 / ls.granularity() : 1;
}

void miap(HintLocalState& ls, uint8_t opcode)
{
    if (!ls.need(2))
        return;
    const int32_t i = ls.pop();
    const int32_t p = ls.pop();
    if (i < 0 || i >= ls.global->cvtCount) {
        ls.fail(kHintCvtOutOfRange);
        return;
    }
    if (!ls.pointInZone(ls.zp0, p))
        return;
    int32_t v = readCvt(ls, i);
    ls.rp0 = ls.rp1 = p;
    HintZone* z = ls.zp0;
    if (ls.isTwilight(z)) {
        z->originalX[p] = z->x[p] = mulBy2Dot14(v, ls.projX);
        z->originalY[p] = z->y[p] = mulBy2Dot14(v, ls.projY);
    }
    const int32_t m = project(ls, z->x[p], z->y[p]);
    if (opcode & 1) {
        if (int64_t(cutInScale(ls)) * std::abs(int64_t(v) - m) > ls.gs().controlValueCutIn)
            v = m;
        v = roundValue(ls, v, ls.global->compensation[0]);
    }
    movePoint(ls, z, p, v - m);
    noteNonOversampledMove(ls);
}

int32_t minimumDistance(HintLocalState& ls)
{
    const int32_t md = ls.gs().minimumDistance;
    return ls.compatibilityMode() && ls.glyphProgram() ? md / (64 / ls.granularity()) : md;
}

void applyMinimumDistance(HintLocalState& ls, int32_t sign, int32_t* g)
{
    const int32_t md = minimumDistance(ls);
    if (sign >= 0) {
        if (*g < md)
            *g = md;
    } else if (*g > -md) {
        *g = -md;
    }
}

void mdrp(HintLocalState& ls, uint8_t opcode)
{
    if (!ls.need(1))
        return;
    const int32_t p = ls.pop();
    if (!ls.pointInZone(ls.zp1, p) || !ls.pointInZone(ls.zp0, ls.rp0))
        return;
    noteReferenceToPhantom(ls);
    int32_t f = originalDistance(ls, ls.zp1, p, ls.zp0, ls.rp0);
    if (ls.gs().singleWidthCutIn != 0)
        f = applySingleWidthCutIn(ls, f);
    const int32_t k = ls.global->compensation[opcode & 3];
    int32_t g = (opcode & 4) ? roundValue(ls, f, k) : compensate(f, k);
    if (opcode & 8)
        applyMinimumDistance(ls, f, &g);
    movePoint(ls, ls.zp1, p, g - currentDistance(ls, ls.zp1, p, ls.zp0, ls.rp0));
    ls.rp1 = ls.rp0;
    ls.rp2 = p;
    if (opcode & 0x10)
        ls.rp0 = p;
}

void mirp(HintLocalState& ls, uint8_t opcode, const uint8_t* afterOpcode)
{
    if (!ls.need(2))
        return;
    const int32_t i = ls.pop();
    const int32_t p = ls.pop();
    if (i < 0 || i >= ls.global->cvtCount) {
        ls.fail(kHintCvtOutOfRange);
        return;
    }
    if (!ls.pointInZone(ls.zp1, p) || !ls.pointInZone(ls.zp0, ls.rp0))
        return;
    noteReferenceToPhantom(ls);
    const int32_t rp0 = ls.rp0;
    ls.rp1 = rp0;
    ls.rp2 = p;
    int32_t d = readCvt(ls, i);
    if (ls.gs().singleWidthCutIn != 0)
        d = applySingleWidthCutIn(ls, d);
    HintZone* z1 = ls.zp1;
    HintZone* z0 = ls.zp0;
    if (ls.isTwilight(z1)) {
        z1->originalX[p] = z0->originalX[rp0] + mulBy2Dot14(d, ls.projX);
        z1->originalY[p] = z0->originalY[rp0] + mulBy2Dot14(d, ls.projY);
        z1->x[p] = z1->originalX[p];
        z1->y[p] = z1->originalY[p];
    }
    const int32_t e = dualProject(ls, z1->originalX[p] - z0->originalX[rp0], z1->originalY[p] - z0->originalY[rp0]);
    if (ls.gs().autoFlip && ((e < 0 && d > 0) || (e > 0 && d < 0)))
        d = -d;
    const int32_t k = ls.global->compensation[opcode & 3];
    int32_t h;
    if (opcode & 4) {
        if (int64_t(cutInScale(ls)) * std::abs(int64_t(d) - e) > ls.gs().controlValueCutIn)
            d = e;
        h = roundValue(ls, d, k);
    } else {
        const bool oversampledAxis = ls.diagonal() || ls.axisFactor() != 1;
        if (ls.compatibilityMode() && ls.glyphProgram() && oversampledAxis && !(opcode == 0xE0 && streamIs(ls, kS1, sizeof kS1)) &&
            16 * std::abs(int64_t(d) - e) > ls.gs().controlValueCutIn)
            d = e;
        h = compensate(d, k);
    }
    if (opcode & 8)
        applyMinimumDistance(ls, e, &h);
    const bool frozen = opcode == 0xE4 && ls.global->ppem() <= 10 && ls.streamEnd - ls.streamStart == 231 &&
                        afterOpcode - ls.streamStart == 178;
    if (!frozen)
        movePoint(ls, z1, p, h - currentDistance(ls, z1, p, z0, rp0));
    if (opcode & 0x10)
        ls.rp0 = p;
}

void msirp(HintLocalState& ls, uint8_t opcode)
{
    if (!ls.need(2))
        return;
    const int32_t d = ls.pop();
    const int32_t p = ls.pop();
    if (!ls.pointInZone(ls.zp1, p) || !ls.pointInZone(ls.zp0, ls.rp0))
        return;
    HintZone* z1 = ls.zp1;
    if (ls.isTwilight(z1)) {
        z1->originalX[p] = z1->x[p] = ls.zp0->originalX[ls.rp0] + mulBy2Dot14(d, ls.projX);
        z1->originalY[p] = z1->y[p] = ls.zp0->originalY[ls.rp0] + mulBy2Dot14(d, ls.projY);
    }
    movePoint(ls, z1, p, d - currentDistance(ls, z1, p, ls.zp0, ls.rp0));
    ls.rp1 = ls.rp0;
    ls.rp2 = p;
    if (opcode & 1)
        ls.rp0 = p;
}

// Runs `body` for each of loop + 1 popped point numbers, then resets the loop.
template <typename Body>
void forLoopPoints(HintLocalState& ls, Body body)
{
    const int32_t count = ls.loop + 1;
    ls.loop = 0;
    if (count <= 0)
        return;
    if (!ls.need(count))
        return;
    for (int32_t k = 0; k < count && ls.error == 0; ++k)
        body(ls.pop());
}

void alignrp(HintLocalState& ls)
{
    if (!ls.pointInZone(ls.zp0, ls.rp0)) {
        ls.loop = 0;
        return;
    }
    noteReferenceToPhantom(ls);
    forLoopPoints(ls, [&](int32_t p) {
        if (ls.pointInZone(ls.zp1, p))
            movePoint(ls, ls.zp1, p, -currentDistance(ls, ls.zp1, p, ls.zp0, ls.rp0));
    });
}

void alignpts(HintLocalState& ls)
{
    if (!ls.need(2))
        return;
    const int32_t p2 = ls.pop();
    const int32_t p1 = ls.pop();
    if (!ls.pointInZone(ls.zp1, p2) || !ls.pointInZone(ls.zp0, p1))
        return;
    const int32_t d = currentDistance(ls, ls.zp1, p2, ls.zp0, p1);
    movePoint(ls, ls.zp0, p1, d >> 1);
    movePoint(ls, ls.zp1, p2, (d >> 1) - d);
}

void isect(HintLocalState& ls)
{
    if (!ls.need(5))
        return;
    const int32_t b1 = ls.pop(), b0 = ls.pop(), a1 = ls.pop(), a0 = ls.pop(), p = ls.pop();
    HintZone *za = ls.zp1, *zb = ls.zp0, *zp = ls.zp2;
    if (!ls.pointInZone(zb, b1) || !ls.pointInZone(zb, b0) || !ls.pointInZone(za, a1) || !ls.pointInZone(za, a0) ||
        !ls.pointInZone(zp, p))
        return;
    zp->touch[p] |= 3;
    const int32_t ax = za->x[a1] - za->x[a0], ay = za->y[a1] - za->y[a0];
    const int32_t bx = zb->x[b1] - zb->x[b0], by = zb->y[b1] - zb->y[b0];
    if (by == 0 && ax == 0) {
        zp->x[p] = za->x[a1];
        zp->y[p] = zb->y[b1];
        return;
    }
    if (bx == 0 && ay == 0) {
        zp->x[p] = zb->x[b1];
        zp->y[p] = za->y[a1];
        return;
    }
    int32_t w, v;
    if (by == 0) {
        w = za->y[a0] - zb->y[b0];
        v = -ay;
    } else if (bx == 0) {
        w = za->x[a0] - zb->x[b0];
        v = -ax;
    } else if (std::abs(bx) < std::abs(by)) {
        w = mulDiv(za->y[a0] - zb->y[b0], bx, by) + zb->x[b0] - za->x[a0];
        v = ax - mulDiv(ay, bx, by);
    } else {
        w = (za->y[a0] - zb->y[b0]) - mulDiv(za->x[a0] - zb->x[b0], by, bx);
        v = -ay + mulDiv(ax, by, bx);
    }
    if (v != 0) {
        zp->x[p] = za->x[a0] + mulDiv(ax, w, v);
        zp->y[p] = za->y[a0] + mulDiv(ay, w, v);
        return;
    }
    zp->x[p] = ((zb->x[b0] + (bx >> 1)) + (za->x[a0] + (ax >> 1))) >> 1;
    zp->y[p] = ((zb->y[b0] + (by >> 1)) + (za->y[a0] + (ay >> 1))) >> 1;
}

void interpolate(HintLocalState& ls)
{
    if (!ls.pointInZone(ls.zp0, ls.rp1) || !ls.pointInZone(ls.zp1, ls.rp2)) {
        ls.loop = 0;
        return;
    }
    HintZone *z0 = ls.zp0, *z1 = ls.zp1, *z2 = ls.zp2;
    const bool scaled = ls.isTwilight(z0) || ls.isTwilight(z1) || ls.isTwilight(z2) || ls.global->measurementSwitch;
    const int32_t* ox0 = scaled ? z0->originalX : z0->designX;
    const int32_t* oy0 = scaled ? z0->originalY : z0->designY;
    const int32_t* ox1 = scaled ? z1->originalX : z1->designX;
    const int32_t* oy1 = scaled ? z1->originalY : z1->designY;
    const int32_t* ox2 = scaled ? z2->originalX : z2->designX;
    const int32_t* oy2 = scaled ? z2->originalY : z2->designY;
    const int32_t rp1 = ls.rp1, rp2 = ls.rp2;
    const int32_t range = dualProject(ls, ox1[rp2] - ox0[rp1], oy1[rp2] - oy0[rp1]);
    const int32_t currentRange = currentDistance(ls, z1, rp2, z0, rp1);
    forLoopPoints(ls, [&](int32_t p) {
        if (!ls.pointInZone(z2, p))
            return;
        const int32_t o = dualProject(ls, ox2[p] - ox0[rp1], oy2[p] - oy0[rp1]);
        const int32_t c = currentDistance(ls, z2, p, z0, rp1);
        movePoint(ls, z2, p, range == 0 ? o - c : mulDiv(currentRange, o, range) - c);
    });
}

void interpolateUntouched(HintLocalState& ls, uint8_t opcode)
{
    HintZone* z = ls.zp2;
    if (!ls.glyphProgram() && !(ls.global->programKind == kControlValueProgram && ls.isTwilight(z))) {
        ls.fail(kHintZoneNotAllowed);
        return;
    }
    const bool xAxis = opcode & 1;
    const uint8_t mask = xAxis ? 1 : 2;
    int32_t* cur = xAxis ? z->x : z->y;
    const int32_t* org = xAxis ? z->originalX : z->originalY;
    const int32_t* ref = ls.global->measurementSwitch ? org : (xAxis ? z->designX : z->designY);
    for (int32_t c = 0; c < z->contourCount; ++c) {
        const int32_t start = z->contourStarts[c];
        const int32_t end = z->contourEnds[c];
        if (start < 0 || end < start || end >= z->pointCount)
            continue;
        int32_t firstTouched = -1;
        for (int32_t p = start; p <= end; ++p)
            if (z->touch[p] & mask) {
                firstTouched = p;
                break;
            }
        if (firstTouched < 0)
            continue;
        int32_t t1 = firstTouched;
        do {
            int32_t t2 = t1 == end ? start : t1 + 1;
            while (!(z->touch[t2] & mask))
                t2 = t2 == end ? start : t2 + 1;
            int32_t lo = t1, hi = t2;
            if (ref[lo] > ref[hi])
                std::swap(lo, hi);
            const int32_t C = cur[lo], O = org[lo], C2 = cur[hi], O2 = org[hi];
            const int32_t E = ref[hi] - ref[lo];
            const int32_t H = ref[lo];
            const int32_t shift = C - O, shift2 = C2 - O2;
            for (int32_t w = t1 == end ? start : t1 + 1; w != t2; w = w == end ? start : w + 1) {
                if (E == 0) {
                    cur[w] = org[w] + (cur[t2] - org[t2]);
                    continue;
                }
                const int32_t o = org[w];
                if (o <= O)
                    cur[w] = o + shift;
                else if (o >= O2)
                    cur[w] = o + shift2;
                else if (E > 0x7FFF || C2 - C > 0x7FFF)
                    cur[w] = C + FixedMul(ref[w] - H, FixedDiv(C2 - C, E));
                else
                    cur[w] = C + int32_t(((E >> 1) + int64_t(ref[w] - H) * (C2 - C)) / E);
            }
            t1 = t2;
        } while (t1 != firstTouched);
    }
}

void shiftDisplacement(HintLocalState& ls, bool useRp1, HintZone** refZone, int32_t* refPoint, int32_t* dx,
                       int32_t* dy, bool* ok)
{
    *refZone = useRp1 ? ls.zp0 : ls.zp1;
    *refPoint = useRp1 ? ls.rp1 : ls.rp2;
    *ok = ls.pointInZone(*refZone, *refPoint);
    if (!*ok)
        return;
    HintZone* z = *refZone;
    const int32_t p = *refPoint;
    const int32_t t = project(ls, z->x[p] - z->originalX[p], z->y[p] - z->originalY[p]);
    if (ls.projFree == kOne2Dot14) {
        *dx = mulBy2Dot14(t, ls.freeX);
        *dy = mulBy2Dot14(t, ls.freeY);
    } else {
        *dx = mulDiv(t, ls.freeX, ls.projFree);
        *dy = mulDiv(t, ls.freeY, ls.projFree);
    }
}

void shiftPoint(HintLocalState& ls, HintZone* z, int32_t p, int32_t dx, int32_t dy, bool touch)
{
    if (ls.freeX != 0) {
        z->x[p] += dx;
        if (touch)
            z->touch[p] |= 1;
    }
    if (ls.freeY != 0) {
        z->y[p] += dy;
        if (touch)
            z->touch[p] |= 2;
    }
}

// Shifts loop + 1 points popped from zp2, touching them.
void shiftLoopPoints(HintLocalState& ls, int32_t dx, int32_t dy)
{
    forLoopPoints(ls, [&](int32_t p) {
        if (ls.pointInZone(ls.zp2, p))
            shiftPoint(ls, ls.zp2, p, dx, dy, true);
    });
}

void shp(HintLocalState& ls, uint8_t opcode)
{
    HintZone* rz;
    int32_t rp, dx = 0, dy = 0;
    bool ok;
    shiftDisplacement(ls, opcode & 1, &rz, &rp, &dx, &dy, &ok);
    if (!ok) {
        ls.loop = 0;
        return;
    }
    shiftLoopPoints(ls, dx, dy);
}

void shc(HintLocalState& ls, uint8_t opcode)
{
    if (!ls.need(1))
        return;
    const int32_t c = ls.pop();
    HintZone* z = ls.zp2;
    if (!ls.glyphProgram() && !(ls.global->programKind == kControlValueProgram && ls.isTwilight(z))) {
        ls.fail(kHintZoneNotAllowed);
        return;
    }
    HintZone* rz;
    int32_t rp, dx = 0, dy = 0;
    bool ok;
    shiftDisplacement(ls, opcode & 1, &rz, &rp, &dx, &dy, &ok);
    if (!ok)
        return;
    if (c < 0 || c >= z->contourCount) {
        ls.fail(kHintContourOutOfRange);
        return;
    }
    const int32_t start = z->contourStarts[c], end = z->contourEnds[c];
    for (int32_t p = start; p <= end && p < z->pointCount; ++p)
        if (p >= 0 && !(rz == z && p == rp))
            shiftPoint(ls, z, p, dx, dy, true);
}

void shz(HintLocalState& ls, uint8_t opcode)
{
    if (!ls.need(1))
        return;
    const uint32_t zoneNumber = uint32_t(ls.pop());
    if (zoneNumber > 1) {
        ls.fail(kHintZoneOutOfRange);
        return;
    }
    if (ls.global->programKind == kControlValueProgram && zoneNumber != 0) {
        ls.fail(kHintZoneNotAllowed);
        return;
    }
    HintZone* rz;
    int32_t rp, dx = 0, dy = 0;
    bool ok;
    shiftDisplacement(ls, opcode & 1, &rz, &rp, &dx, &dy, &ok);
    if (!ok)
        return;
    HintZone* z = &ls.zones[zoneNumber];
    if (z->contourCount <= 0)
        return;
    const int32_t savedX = rz->x[rp], savedY = rz->y[rp];
    const int32_t first = z->contourStarts[0], last = z->contourEnds[z->contourCount - 1];
    for (int32_t p = first; p <= last && p < z->pointCount; ++p)
        if (p >= 0)
            shiftPoint(ls, z, p, dx, dy, false);
    if (rz == z) {
        rz->x[rp] = savedX;
        rz->y[rp] = savedY;
    }
}

void shpix(HintLocalState& ls)
{
    if (!ls.need(ls.loop + 2 > 1 ? ls.loop + 2 : 1))
        return;
    const int32_t d = ls.pop();
    const HintGlobalState& g = *ls.global;
    int32_t dx = 0, dy = 0;
    if (ls.freeX != 0)
        dx = FixedMul(mulBy2Dot14(d, ls.freeX), g.squareScaling ? 0x10000 : g.xStretch);
    if (ls.freeY != 0)
        dy = FixedMul(mulBy2Dot14(d, ls.freeY), g.squareScaling ? 0x10000 : g.yStretch);
    if (ls.compatibilityMode() && ls.glyphProgram()) {
        if (streamIs(ls, kS7, sizeof kS7)) {
            dx = 0;
            if (dy < -64 || dy > 64)
                dy = 0;
        } else if (streamIs(ls, kS10, sizeof kS10) || streamIs(ls, kS9, sizeof kS9) ||
                   streamIs(ls, kS8, sizeof kS8)) {
            dx = dy = 0;
        }
    }
    shiftLoopPoints(ls, dx, dy);
}

void applyDelta(HintLocalState& ls, uint8_t opcode)
{
    if (!ls.need(1))
        return;
    const int32_t n = ls.pop();
    if (n < 0 || ls.depth() / 2 < n) {
        ls.fail(kHintStackUnderflow);
        return;
    }
    ls.sp -= 2 * n;
    const int32_t* pairs = ls.sp;
    const bool onPoints = opcode == 0x5D || opcode == 0x71 || opcode == 0x72;
    const int32_t which = opcode == 0x5D || opcode == 0x73 ? 0 : (opcode == 0x71 || opcode == 0x74 ? 1 : 2);
    const int32_t base = ls.gs().deltaBase + 16 * which;
    // SDS stores any 16-bit value; past 31 every step shifts down to 0 or -1 already.
    const int32_t shift = std::clamp<int32_t>(ls.gs().deltaShift, 0, 31);
    const int32_t e = ls.global->squareScaling ? ls.global->ppem() : FixedMul(ls.global->ppem(), projectionStretch(ls));
    if (uint32_t(e - base) > 15)
        return;
    const int32_t g = (e - base) << 4;
    int32_t start = 0;
    if (n >= 4) {
        for (int32_t step = n & -2; step > 2; step = (step >> 1) & -2) {
            const int32_t candidate = start + step;
            if (candidate < 2 * n && (pairs[candidate] & -16) < g)
                start = candidate;
        }
    }
    for (int32_t k = start; k + 1 < 2 * n && ls.error == 0; k += 2) {
        const int32_t argument = pairs[k];
        const int32_t target = pairs[k + 1];
        if ((argument & -16) > g)
            break;
        if ((argument & -16) != g)
            continue;
        const int32_t s = argument & 15;
        const int32_t delta = ((s <= 7 ? s - 8 : s - 7) * 64) >> shift;
        if (!onPoints) {
            if (target < 0 || target >= ls.global->cvtCount) {
                ls.fail(kHintCvtOutOfRange);
                return;
            }
            ls.global->cvt[target] +=
                ls.cvtAccess == kCvtPlain ? delta : FixedDiv(delta, projectionStretch(ls));
            continue;
        }
        if (!ls.pointInZone(ls.zp0, target))
            return;
        if (ls.compatibilityMode()) {
            if (ls.glyphProgram() && (ls.diagonal() || ls.axisFactor() != 1))
                continue;
            if (std::abs(delta) < 64)
                continue;
        }
        movePoint(ls, ls.zp0, target, delta);
    }
}

// Control flow ---------------------------------------------------------------------------------

const uint8_t* skipBranch(HintLocalState& ls, const uint8_t* ip, bool stopAtElse)
{
    int32_t level = 0;
    while (ip < ls.streamEnd) {
        const uint8_t op = *ip++;
        if (op == 0x58) {
            ++level;
        } else if (op == 0x59) {
            if (level == 0)
                return ip;
            --level;
        } else if (op == 0x1B && level == 0 && stopAtElse) {
            return ip;
        }
        ip = skipInstruction(ip, op, ls.streamEnd);
    }
    ls.fail(kHintMissingEif);
    return ls.streamEnd;
}

const uint8_t* jump(HintLocalState& ls, const uint8_t* afterOpcode, int32_t offset)
{
    if (--ls.jumpsLeft == 0) {
        ls.fail(kHintJumpBudgetExhausted);
        return ls.streamEnd;
    }
    const int64_t target = int64_t(afterOpcode - 1 - ls.streamStart) + offset;
    if (target < 0) {
        ls.fail(kHintJumpBeforeStart);
        return ls.streamEnd;
    }
    if (target >= ls.streamEnd - ls.streamStart)
        return ls.streamEnd;
    return ls.streamStart + target;
}

// The program whose bytes hold `ip`: a definition met inside a function of the other program
// belongs to that one.
uint16_t containingProgram(const HintLocalState& ls, const uint8_t* ip)
{
    for (uint16_t k = 0; k < 2; ++k) {
        const HintGlobalState::Program& program = ls.global->programs[k];
        if (program.base && ip >= program.base && ip <= program.base + program.length)
            return k;
    }
    return 2;
}

// Records a definition body; returns the pointer after its ENDF.
const uint8_t* recordBody(HintLocalState& ls, const uint8_t* ip, uint16_t* program, int32_t* offset,
                          uint16_t* length)
{
    *program = containingProgram(ls, ip);
    const uint8_t* base = *program < 2 ? ls.global->programs[*program].base : ip;
    const uint8_t* body = ip;
    *offset = int32_t(body - base);
    while (ip < ls.streamEnd) {
        const uint8_t op = *ip++;
        if (op == 0x2D) {
            *length = uint16_t(ip - 1 - body);
            return ip;
        }
        ip = skipInstruction(ip, op, ls.streamEnd);
    }
    *length = uint16_t(ls.streamEnd - body);
    ls.fail(kHintMissingEndf);
    return ls.streamEnd;
}

uint32_t execute(HintLocalState& ls, const uint8_t* start, const uint8_t* end);

void runBody(HintLocalState& ls, uint16_t program, int32_t offset, uint16_t length, int32_t count)
{
    const HintGlobalState::Program* code = program <= 1 ? &ls.global->programs[program] : nullptr;
    if (code == nullptr || code->base == nullptr || offset < 0 || uint64_t(offset) + length > code->length) {
        ls.fail(kHintFunctionUndefined);
        return;
    }
    if (--ls.callDepthLeft == 0) {
        ls.fail(kHintCallsTooDeep);
        return;
    }
    const uint8_t* callerStart = ls.streamStart;
    const uint8_t* callerEnd = ls.streamEnd;
    const uint8_t* body = ls.global->programs[program].base + offset;
    for (int32_t k = 0; k < count && ls.error == 0; ++k)
        execute(ls, body, body + length);
    ++ls.callDepthLeft;
    ls.streamStart = callerStart;
    ls.streamEnd = callerEnd;
    if (ls.error)
        ls.loop = 0;
}

void call(HintLocalState& ls, bool looped)
{
    if (!ls.need(looped ? 2 : 1))
        return;
    const int32_t f = ls.pop();
    const int32_t count = looped ? ls.pop() : 1;
    if (f < 0 || f >= ls.global->limits.maxFunctionDefs) {
        ls.fail(kHintFunctionOutOfRange);
        return;
    }
    const HintFunctionDef& def = ls.global->functions[f];
    if (def.program > 1) {
        ls.fail(kHintFunctionUndefined);
        return;
    }
    if (count <= 0) {
        if (--ls.callDepthLeft == 0)
            ls.fail(kHintCallsTooDeep);
        ++ls.callDepthLeft;
        return;
    }
    runBody(ls, def.program, def.offset, def.length, count);
}

const uint8_t* functionDefinition(HintLocalState& ls, const uint8_t* ip)
{
    if (!ls.need(1))
        return ls.streamEnd;
    const int32_t f = ls.pop();
    if (f < 0 || f >= ls.global->limits.maxFunctionDefs) {
        ls.fail(kHintFunctionOutOfRange);
        return ls.streamEnd;
    }
    if (ls.global->programKind > kFontProgram) {
        ls.fail(kHintFdefInGlyphProgram);
        return ls.streamEnd;
    }
    HintFunctionDef& def = ls.global->functions[f];
    return recordBody(ls, ip, &def.program, &def.offset, &def.length);
}

const uint8_t* instructionDefinition(HintLocalState& ls, const uint8_t* ip)
{
    if (ls.global->programKind > kFontProgram) {
        ls.fail(kHintIdefInGlyphProgram);
        return ls.streamEnd;
    }
    if (!ls.need(1))
        return ls.streamEnd;
    const uint32_t opcode = uint32_t(ls.pop());
    if (opcode >= 256) {
        ls.fail(kHintIdefOpcodeTooLarge);
        return ls.streamEnd;
    }
    HintGlobalState& g = *ls.global;
    HintInstructionDef* def = nullptr;
    for (int32_t k = 0; k < g.instructionDefCount; ++k)
        if (g.instructions[k].opcode == opcode)
            def = &g.instructions[k];
    if (def == nullptr) {
        if (g.instructionDefCount >= g.limits.maxInstructionDefs) {
            ls.fail(kHintTooManyIdefs);
            return ls.streamEnd;
        }
        def = &g.instructions[g.instructionDefCount++];
    }
    def->opcode = uint8_t(opcode);
    uint16_t program = 2;
    const uint8_t* next = recordBody(ls, ip, &program, &def->offset, &def->length);
    def->program = uint8_t(program);
    return next;
}

void undefinedOpcode(HintLocalState& ls, uint8_t opcode)
{
    const HintGlobalState& g = *ls.global;
    for (int32_t k = 0; k < g.instructionDefCount; ++k) {
        const HintInstructionDef& def = g.instructions[k];
        if (def.opcode == opcode) {
            runBody(ls, def.program, def.offset, def.length, 1);
            return;
        }
    }
    ls.fail(kHintInvalidInstruction);
}

const uint8_t* pushInline(HintLocalState& ls, const uint8_t* ip, int32_t count, bool words)
{
    if (!ls.room(count))
        return ls.streamEnd;
    const int32_t width = words ? 2 : 1;
    for (int32_t k = 0; k < count && ip + width <= ls.streamEnd; ++k) {
        *ls.sp++ = words ? int16_t((ip[0] << 8) | ip[1]) : ip[0];
        ip += width;
    }
    return ip;
}

bool conditionForcedFalse(HintLocalState& ls, const uint8_t* afterOpcode)
{
    if (!ls.compatibilityMode() || !ls.glyphProgram())
        return false;
    if (streamBeginsWith(ls, kS3, sizeof kS3, sizeof kS3))
        return true;
    return ls.streamEnd - afterOpcode >= 18 && std::memcmp(afterOpcode, kS4, sizeof kS4) == 0;
}

void writeCvtInFontUnits(HintLocalState& ls, const uint8_t* afterOpcode)
{
    const int32_t v = ls.pop();
    const int32_t i = ls.pop();
    if (i < 0 || i >= ls.global->cvtCount) {
        ls.fail(kHintCvtOutOfRange);
        return;
    }
    if (ls.compatibilityMode() && ls.global->programKind == kControlValueProgram && i == 0 &&
        size_t(ls.streamEnd - afterOpcode) == sizeof kS2 && std::memcmp(afterOpcode, kS2, sizeof kS2) == 0) {
        ls.resultFlags |= kGridFittingOff;
        ls.fail(kHintCvtOutOfRange);
        return;
    }
    ls.global->cvt[i] = ls.global->largerAxis.scale(v);
}

int32_t readStorage(HintLocalState& ls, int32_t i)
{
    if (ls.compatibilityMode() && ls.glyphProgram()) {
        if (i == 22 && streamBeginsWith(ls, kS11, sizeof kS11, 4))
            return 0;
        if (i == 24 && (streamBeginsWith(ls, kS5, sizeof kS5, 6) || streamBeginsWith(ls, kS6, sizeof kS6, 6)))
            return 0;
    }
    return ls.global->storage[i];
}

bool isPush(uint8_t op)
{
    return op == 0x40 || op == 0x41 || (op >= 0xB0 && op <= 0xBF);
}

const uint8_t* step(HintLocalState& ls, const uint8_t* ip, uint8_t op)
{
    HintGlobalState& g = *ls.global;
    GraphicsStateParams& gs = ls.gs();
    switch (op) {
    case 0x00:
    case 0x01:
        setAxisVectors(ls, op & 1, true, true);
        break;
    case 0x02:
    case 0x03:
        setAxisVectors(ls, op & 1, true, false);
        break;
    case 0x04:
    case 0x05:
        setAxisVectors(ls, op & 1, false, true);
        break;
    case 0x06:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x86:
    case 0x87:
        vectorToLine(ls, op);
        break;
    case 0x0A:
    case 0x0B: {
        if (!ls.need(2))
            break;
        const int16_t y = int16_t(ls.pop());
        const int16_t x = int16_t(ls.pop());
        if (op == 0x0A) {
            ls.projX = x;
            ls.projY = y;
            ls.project = ls.dualProject = ProjectAxis::vector;
        } else {
            ls.freeX = x;
            ls.freeY = y;
        }
        ls.move = MoveAxis::freedom;
        ls.axisFastPath = 0;
        computeProjFreeDot(ls);
        break;
    }
    case 0x0C:
    case 0x0D:
        if (ls.room(2)) {
            *ls.sp++ = op == 0x0C ? ls.projX : ls.freeX;
            *ls.sp++ = op == 0x0C ? ls.projY : ls.freeY;
        }
        break;
    case 0x0E:
        ls.freeX = ls.projX;
        ls.freeY = ls.projY;
        ls.projFree = kOne2Dot14;
        ls.move = MoveAxis::freedom;
        ls.diagonalStretch = 0;
        ls.axisFastPath = 0;
        break;
    case 0x0F:
        isect(ls);
        break;
    case 0x10:
    case 0x11:
    case 0x12:
        if (ls.need(1)) {
            const int32_t v = ls.pop();
            (op == 0x10 ? ls.rp0 : op == 0x11 ? ls.rp1 : ls.rp2) = v;
        }
        break;
    case 0x13:
    case 0x14:
    case 0x15:
    case 0x16: {
        if (!ls.need(1))
            break;
        const uint32_t zone = uint32_t(ls.pop());
        if (zone > 1) {
            ls.fail(kHintZoneOutOfRange);
            break;
        }
        HintZone* z = &ls.zones[zone];
        if (op == 0x13 || op == 0x16)
            ls.zp0 = z;
        if (op == 0x14 || op == 0x16)
            ls.zp1 = z;
        if (op == 0x15 || op == 0x16)
            ls.zp2 = z;
        ls.axisFastPath = 0;
        break;
    }
    case 0x17:
        if (ls.need(1))
            ls.loop = ls.pop() - 1;
        break;
    case 0x18:
        gs.roundState = RoundState::toGrid;
        break;
    case 0x19:
        gs.roundState = RoundState::toHalfGrid;
        ls.axisFastPath = 0;
        break;
    case 0x1A:
        if (ls.need(1))
            gs.minimumDistance = ls.pop();
        break;
    case 0x1B:
        return skipBranch(ls, ip, false);
    case 0x1C:
        if (ls.need(1))
            return jump(ls, ip, ls.pop());
        break;
    case 0x1D:
        if (ls.need(1))
            gs.controlValueCutIn = ls.pop();
        break;
    case 0x1E:
        if (ls.need(1)) {
            gs.singleWidthCutIn = ls.pop();
            ls.axisFastPath = 0;
        }
        break;
    case 0x1F:
        if (ls.need(1)) {
            gs.singleWidthFontUnits = int16_t(ls.pop());
            gs.singleWidthValue = g.largerAxis.scale(gs.singleWidthFontUnits);
            ls.axisFastPath = 0;
        }
        break;
    case 0x20:
        if (ls.need(1) && ls.room(1)) {
            const int32_t v = ls.sp[-1];
            *ls.sp++ = v;
        }
        break;
    case 0x21:
        if (ls.need(1))
            --ls.sp;
        break;
    case 0x22:
        ls.sp = g.stack;
        break;
    case 0x23:
        if (ls.need(2))
            std::swap(ls.sp[-1], ls.sp[-2]);
        break;
    case 0x24:
        ls.push(ls.depth());
        break;
    case 0x25:
    case 0x26: {
        if (!ls.need(1))
            break;
        const int32_t k = ls.sp[-1];
        if (k <= 0 || k > ls.depth() - 1) {
            ls.fail(kHintIndexOutOfRange);
            break;
        }
        int32_t* slot = ls.sp - 1 - k;
        const int32_t v = *slot;
        if (op == 0x26) {
            std::memmove(slot, slot + 1, size_t(k - 1) * sizeof(int32_t));
            --ls.sp;
        }
        ls.sp[-1] = v;
        break;
    }
    case 0x27:
        alignpts(ls);
        break;
    case 0x28: {
        if (!ls.glyphProgram()) {
            ls.fail(kHintAdvanceOutsideGlyph);
            break;
        }
        const HintZone& z = ls.zones[1];
        const int32_t n = z.outlinePoints();
        if (n + 1 < z.pointCount)
            ls.push(z.originalX[n + 1] - z.originalX[n]);
        else
            ls.push(0);
        break;
    }
    case 0x29:
        if (ls.need(1)) {
            const int32_t p = ls.pop();
            if (ls.pointInZone(ls.zp0, p)) {
                if (ls.freeX != 0)
                    ls.zp0->touch[p] &= uint8_t(~1);
                if (ls.freeY != 0)
                    ls.zp0->touch[p] &= uint8_t(~2);
            }
        }
        break;
    case 0x2A:
    case 0x2B:
        call(ls, op == 0x2A);
        break;
    case 0x2C:
        return functionDefinition(ls, ip);
    case 0x2E:
    case 0x2F:
        mdap(ls, op);
        break;
    case 0x30:
    case 0x31:
        interpolateUntouched(ls, op);
        break;
    case 0x32:
    case 0x33:
        shp(ls, op);
        break;
    case 0x34:
    case 0x35:
        shc(ls, op);
        break;
    case 0x36:
    case 0x37:
        shz(ls, op);
        break;
    case 0x38:
        shpix(ls);
        break;
    case 0x39:
        interpolate(ls);
        break;
    case 0x3A:
    case 0x3B:
        msirp(ls, op);
        break;
    case 0x3C:
        alignrp(ls);
        break;
    case 0x3D:
        gs.roundState = RoundState::toDoubleGrid;
        ls.axisFastPath = 0;
        break;
    case 0x3E:
    case 0x3F:
        miap(ls, op);
        break;
    case 0x40:
    case 0x41: {
        if (ip >= ls.streamEnd)
            return ip;
        const int32_t count = *ip++;
        return pushInline(ls, ip, count, op == 0x41);
    }
    case 0x42:
    case 0x43: {
        if (!ls.need(op == 0x42 ? 2 : 1))
            break;
        const int32_t v = op == 0x42 ? ls.pop() : 0;
        const int32_t i = ls.pop();
        if (i < 0 || i >= g.limits.maxStorage) {
            ls.fail(kHintStorageOutOfRange);
            break;
        }
        if (op == 0x42)
            g.storage[i] = v;
        else
            ls.push(readStorage(ls, i));
        break;
    }
    case 0x44: {
        if (!ls.need(2))
            break;
        const int32_t v = ls.pop();
        const int32_t i = ls.pop();
        if (i < 0 || i >= g.cvtCount) {
            ls.fail(kHintCvtOutOfRange);
            break;
        }
        g.cvt[i] = v == 0 || ls.cvtAccess == kCvtPlain ? v : FixedDiv(v, projectionStretch(ls));
        break;
    }
    case 0x45: {
        if (!ls.need(1))
            break;
        const int32_t i = ls.pop();
        if (i < 0 || (i >= 256 && i >= g.cvtCount)) {
            ls.fail(kHintCvtOutOfRange);
            break;
        }
        ls.push(readCvt(ls, i));
        break;
    }
    case 0x46:
    case 0x47: {
        if (!ls.need(1))
            break;
        const int32_t p = ls.pop();
        if (!ls.pointInZone(ls.zp2, p))
            break;
        const HintZone* z = ls.zp2;
        ls.push(op == 0x46 ? project(ls, z->x[p], z->y[p]) : dualProject(ls, z->originalX[p], z->originalY[p]));
        break;
    }
    case 0x48: {
        if (!ls.need(2))
            break;
        const int32_t v = ls.pop();
        const int32_t p = ls.pop();
        if (!ls.pointInZone(ls.zp2, p))
            break;
        HintZone* z = ls.zp2;
        movePoint(ls, z, p, v - project(ls, z->x[p], z->y[p]));
        if (ls.isTwilight(z)) {
            z->originalX[p] = z->x[p];
            z->originalY[p] = z->y[p];
        }
        break;
    }
    case 0x49:
    case 0x4A: {
        if (!ls.need(2))
            break;
        const int32_t p2 = ls.pop();
        const int32_t p1 = ls.pop();
        if (!ls.pointInZone(ls.zp1, p2) || !ls.pointInZone(ls.zp0, p1))
            break;
        ls.push(op == 0x4A ? currentDistance(ls, ls.zp0, p1, ls.zp1, p2)
                           : originalDistance(ls, ls.zp0, p1, ls.zp1, p2));
        break;
    }
    case 0x4B:
        ls.push(g.squareScaling ? g.ppem() : FixedMul(g.ppem(), projectionStretch(ls)));
        break;
    case 0x4C:
        ls.push(g.pointSize);
        break;
    case 0x4D:
    case 0x4E:
        gs.autoFlip = op == 0x4D;
        break;
    case 0x50:
    case 0x51:
    case 0x52:
    case 0x53:
    case 0x54:
    case 0x55:
    case 0x5A:
    case 0x5B:
    case 0x60:
    case 0x61:
    case 0x62:
    case 0x63:
    case 0x8B:
    case 0x8C: {
        if (!ls.need(2))
            break;
        const int32_t b = ls.pop();
        const int32_t a = ls.pop();
        int32_t r = 0;
        switch (op) {
        case 0x50: r = a < b; break;
        case 0x51: r = a <= b; break;
        case 0x52: r = a > b; break;
        case 0x53: r = a >= b; break;
        case 0x54: r = a == b; break;
        case 0x55: r = a != b; break;
        case 0x5A: r = a && b; break;
        case 0x5B: r = a || b; break;
        case 0x60: r = int32_t(uint32_t(a) + uint32_t(b)); break;
        case 0x61: r = int32_t(uint32_t(a) - uint32_t(b)); break;
        case 0x62:
            if (b == 0) {
                ls.fail(kHintDivideByZero);
                return ls.streamEnd;
            }
            r = std::abs(int64_t(a)) <= (1 << 25) ? int32_t(int64_t(a) * 64 / b) : div26Dot6(a, b);
            break;
        case 0x63: r = mul26Dot6(a, b); break;
        case 0x8B: r = a > b ? a : b; break;
        default: r = a < b ? a : b; break;
        }
        *ls.sp++ = r;
        break;
    }
    case 0x56:
    case 0x57:
    case 0x5C:
    case 0x64:
    case 0x65:
    case 0x66:
    case 0x67:
    case 0x68:
    case 0x69:
    case 0x6A:
    case 0x6B: {
        if (!ls.need(1))
            break;
        const int32_t a = ls.sp[-1];
        int32_t r;
        switch (op) {
        case 0x56:
        case 0x57: {
            const bool odd = (roundWith(ls, RoundState::toGrid, a, 0) & 64) != 0;
            r = op == 0x56 ? odd : !odd;
            break;
        }
        case 0x5C: r = !a; break;
        case 0x64: r = a < 0 ? int32_t(0u - uint32_t(a)) : a; break;
        case 0x65: r = int32_t(0u - uint32_t(a)); break;
        case 0x66: r = a & -64; break;
        case 0x67: r = int32_t((uint32_t(a) + 63) & ~63u); break;
        default: r = roundValue(ls, a, g.compensation[op & 3]); break;
        }
        ls.sp[-1] = r;
        break;
    }
    case 0x58: {
        if (!ls.need(1))
            break;
        const int32_t condition = ls.pop();
        if (condition == 0 || conditionForcedFalse(ls, ip))
            return skipBranch(ls, ip, true);
        break;
    }
    case 0x59:
        break;
    case 0x5D:
    case 0x71:
    case 0x72:
    case 0x73:
    case 0x74:
    case 0x75:
        applyDelta(ls, op);
        break;
    case 0x5E:
    case 0x5F:
        if (ls.need(1))
            (op == 0x5E ? gs.deltaBase : gs.deltaShift) = int16_t(ls.pop());
        break;
    case 0x70:
        if (ls.need(2))
            writeCvtInFontUnits(ls, ip);
        break;
    case 0x76:
    case 0x77:
        if (ls.need(1))
            setSuperRoundState(ls, ls.pop(), op == 0x77);
        break;
    case 0x78:
    case 0x79: {
        if (!ls.need(2))
            break;
        const int32_t condition = ls.pop();
        const int32_t offset = ls.pop();
        if ((condition != 0) == (op == 0x78))
            return jump(ls, ip, offset);
        break;
    }
    case 0x7A:
        gs.roundState = RoundState::off;
        ls.axisFastPath = 0;
        break;
    case 0x7C:
        gs.roundState = RoundState::upToGrid;
        ls.axisFastPath = 0;
        break;
    case 0x7D:
        gs.roundState = RoundState::downToGrid;
        ls.axisFastPath = 0;
        break;
    case 0x80:
        forLoopPoints(ls, [&](int32_t p) {
            if (ls.pointInZone(ls.zp0, p))
                ls.zp0->onCurve[p] ^= 1;
        });
        break;
    case 0x81: {
        if (!ls.need(2))
            break;
        const int32_t high = ls.pop();
        const int32_t low = ls.pop();
        if (!ls.pointInZone(ls.zp0, low) || !ls.pointInZone(ls.zp0, high))
            break;
        for (int32_t p = low; p <= high; ++p)
            ls.zp0->onCurve[p] |= 1;
        break;
    }
    case 0x85:
        if (ls.need(1))
            gs.scanWord = (gs.scanWord & 0xFFFF0000u) | uint32_t(ls.pop());
        break;
    case 0x88: {
        if (!ls.need(1))
            break;
        const int32_t selector = ls.pop();
        int32_t r = 0;
        if (selector & 1)
            r |= 37;
        if ((selector & 2) && (g.getInfoBits & 1))
            r |= 0x100;
        if ((selector & 4) && (g.getInfoBits & 2))
            r |= 0x200;
        if ((selector & 32) && g.grayscale)
            r |= 0x1000;
        *ls.sp++ = r;
        break;
    }
    case 0x89:
        return instructionDefinition(ls, ip);
    case 0x8A:
        if (ls.need(3)) {
            const int32_t a = ls.sp[-1];
            ls.sp[-1] = ls.sp[-3];
            ls.sp[-3] = ls.sp[-2];
            ls.sp[-2] = a;
        }
        break;
    case 0x8D:
        if (ls.need(1))
            gs.scanWord = (gs.scanWord & 0xFFFFu) | (uint32_t(ls.pop()) << 16);
        break;
    case 0x8E: {
        if (!ls.need(2))
            break;
        const int32_t selector = ls.pop();
        const int32_t value = ls.pop();
        if (g.initFlag) {
            if (selector == 1)
                gs.instructControl &= ~1;
            else if (selector == 2)
                gs.instructControl &= ~2;
            gs.instructControl |= value;
        }
        if (gs.instructControl & 1)
            ls.resultFlags |= kGridFittingOff;
        break;
    }
    case 0x2D:
    case 0x4F:
    case 0x6C:
    case 0x6D:
    case 0x6E:
    case 0x6F:
    case 0x7B:
    case 0x7E:
    case 0x7F:
    case 0x82:
        ls.fail(kHintInvalidInstruction);
        break;
    default:
        if (op >= 0xB0 && op <= 0xBF)
            return op < 0xB8 ? pushInline(ls, ip, op - 0xB0 + 1, false) : pushInline(ls, ip, op - 0xB8 + 1, true);
        if (op >= 0xE0)
            mirp(ls, op, ip);
        else if (op >= 0xC0)
            mdrp(ls, op);
        else
            undefinedOpcode(ls, op);
        break;
    }
    return ls.error ? ls.streamEnd : ip;
}

uint32_t execute(HintLocalState& ls, const uint8_t* start, const uint8_t* end)
{
    ls.streamStart = start;
    ls.streamEnd = end;
    const uint8_t* ip = start;
    while (ip < ls.streamEnd && ls.error == 0) {
        const uint8_t op = *ip++;
        if (--ls.instructionsLeft == 0) {
            ls.fail(kHintInstructionBudgetExhausted);
            break;
        }
        if (ls.global->programKind == kFontProgram && op != 0x2C && op != 0x89 && !isPush(op)) {
            ls.fail(kHintNotADefinition);
            break;
        }
        ip = step(ls, ip, op);
    }
    return ls.error;
}

} // namespace

const uint8_t* skipInstruction(const uint8_t* ip, uint8_t opcode, const uint8_t* end)
{
    size_t inline_ = 0;
    if (opcode == 0x40 || opcode == 0x41) {
        if (ip >= end)
            return end;
        inline_ = 1 + size_t(*ip) * (opcode == 0x41 ? 2 : 1);
    } else if (opcode >= 0xB0 && opcode <= 0xB7) {
        inline_ = size_t(opcode - 0xB0 + 1);
    } else if (opcode >= 0xB8 && opcode <= 0xBF) {
        inline_ = 2 * size_t(opcode - 0xB8 + 1);
    }
    return size_t(end - ip) < inline_ ? end : ip + inline_;
}

uint32_t executeHintProgram(HintZone* twilight, HintZone* glyph, const uint8_t* start, const uint8_t* end,
                            HintGlobalState* global, const HintRasterInput& raster)
{
    HintLocalState ls{};
    ls.zones[0] = *twilight;
    ls.zones[1] = *glyph;
    ls.zp0 = ls.zp1 = ls.zp2 = &ls.zones[1];
    ls.projX = ls.freeX = ls.dualX = kOne2Dot14;
    ls.projFree = kOne2Dot14;
    ls.move = MoveAxis::x;
    ls.project = ls.dualProject = ProjectAxis::x;
    ls.global = global;
    ls.sp = global->stack;
    ls.jumpsLeft = global->jumpBudget;
    ls.callDepthLeft = global->callDepthBudget;
    ls.instructionsLeft = global->instructionBudget;
    ls.renderingMode = raster.renderingMode;
    ls.overscale = raster.overscale;
    ls.xFactor = raster.xFactor;
    ls.yFactor = raster.yFactor;
    ls.largestFactor = raster.largestFactor;
    ls.axisFastPath = global->compensation[1] == 0 ? 1 : 0;
    ls.cvtAccess = kCvtPlain;
    if (global->programKind != kFontProgram) {
        if (global->ppem() < 2)
            return 0;
        if (!global->squareScaling) {
            ls.cvtAccess = kCvtStretched;
            ls.axisFastPath = 0;
        }
        if (global->working.singleWidthFontUnits != 0) {
            global->working.singleWidthValue = global->largerAxis.scale(global->working.singleWidthFontUnits);
            ls.axisFastPath = 0;
        }
    }
    execute(ls, start, end);
    if (ls.error)
        ls.resultFlags |= global->programKind == kGlyphProgram ? kGlyphProgramFailed : kGlobalProgramFailed;
    if (raster.flags)
        *raster.flags |= ls.resultFlags;
    return ls.error;
}

uint32_t HintGlobalState::runFontProgram(HintZone* twilight, HintZone* glyph, const HintRasterInput& raster)
{
    initFlag = 1;
    programKind = kFontProgram;
    instructionDefCount = 0;
    for (int32_t& c : compensation)
        c = 0;
    for (uint32_t f = 0; f < limits.maxFunctionDefs; ++f)
        functions[f].program = 2;
    if (programs[kFontProgram].base == nullptr)
        return 0;
    const uint8_t* base = programs[kFontProgram].base;
    return executeHintProgram(twilight, glyph, base, base + programs[kFontProgram].length, this, raster);
}

uint32_t HintGlobalState::runControlValueProgram(HintZone* twilight, HintZone* glyph, const HintRasterInput& raster)
{
    initFlag = 1;
    working = defaults;
    programKind = kControlValueProgram;
    std::memset(storage, 0, sizeof(int32_t) * limits.maxStorage);
    uint32_t error = 0;
    if (programs[kControlValueProgram].base != nullptr) {
        const uint8_t* base = programs[kControlValueProgram].base;
        error = executeHintProgram(twilight, glyph, base, base + programs[kControlValueProgram].length, this, raster);
    }
    if (!(working.instructControl & 2))
        defaults = working;
    return error;
}

uint32_t HintGlobalState::runGlyphProgram(HintZone* twilight, HintZone* glyph, const uint8_t* start,
                                          const uint8_t* end, uint16_t* scanType, uint16_t* scanControl,
                                          bool* scanChanged, const HintRasterInput& raster)
{
    initFlag = 0;
    programKind = kGlyphProgram;
    working = defaults;
    uint32_t error = 0;
    if (!(working.instructControl & 1)) {
        if (raster.renderingMode == 7 && limits.maxStorage >= 9)
            storage[8] = 0;
        error = executeHintProgram(twilight, glyph, start, end, this, raster);
    }
    *scanControl = uint16_t(working.scanWord & 0xFFFF);
    *scanType = uint16_t(working.scanWord >> 16);
    *scanChanged = working.scanWord != defaults.scanWord;
    return error;
}

} // namespace fonts
