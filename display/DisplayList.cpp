#include "display/DisplayList.h"

#include "display/DisplayTree.h"
#include "display/ScriptObjectQueries.h"
#include "display/SObject.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace display {

namespace {

constexpr int32_t timelineDepthLimit = 0x4000;

// (W << 17) / mw, halved with the odd bit rounding away from zero; a zero divisor saturates.
int32_t layoutDiv(int32_t n, int32_t d)
{
    if (d == 0)
        return std::numeric_limits<int32_t>::max();
    return fixedDiv(n, d);
}

} // namespace

DisplayList::DisplayList(DisplayTree* player)
    : player_(player), renderRoot_(std::make_unique<RenderRoot>(this)), root_(new SObject)
{
    root_->flags |= SObject::Visible;
    root_->renderRoot = renderRoot_.get();
}

DisplayList::~DisplayList()
{
    if (player_)
        player_->destroyTree(root_);
    else
        delete root_;
}

void DisplayList::setBackgroundColor(uint32_t color, int32_t priority)
{
    if (priority != -1 && priority < backgroundPriority)
        return;
    if (color != backgroundColor) {
        invalidateAll();
        backgroundColor = color;
        initialBackgroundColor = color;
    }
    if (priority != -1)
        backgroundPriority = priority;
}

void DisplayList::calc()
{
    if (!needsCalc)
        return;
    needsCalc = false;
    // The layers measure their subtrees while the change marks the calc step clears still tell them apart.
    has3DContent = root_->layers3DIn() != 0;
    boundsPass = ++boundsPasses;
    root_->calcLayerBounds(stageMatrix_, nullptr);
    root_->calcTree(stageMatrix_, ColorTransform(), 0);
    // A layer whose rendering changed size marks itself in the walk: that change is taken before the
    // render, which draws the layer anew at its size anyway.
    if (needsCalc) {
        needsCalc = false;
        root_->calcTree(stageMatrix_, ColorTransform(), 0);
    }
    boundsPass = 0;
}

void DisplayList::forgetObject(SObject* object)
{
    if (player_)
        player_->pointer.forget(object);
    if (mouseButton == object)
        mouseButton = nullptr;
    if (focusButton == object)
        focusButton = nullptr;
    if (focusRectOwner == object)
        clearFocusRect();
    for (SObject** held : {&focusObject, &legacyFocusObject, &lastFocusObject, &savedFocusObject}) {
        if (*held == object)
            *held = nullptr;
    }
    for (SObject** held : watchedObjects_) {
        if (*held == object)
            *held = nullptr;
    }
    if (hitCacheObject == object) {
        hitCacheObject = nullptr;
        hitCacheValid = false;
    }
}

void DisplayList::layoutStage(const SRECT& movieRect, const SRECT& clientRect, int s, int32_t modeFlags)
{
    const int32_t P = 1 << s;
    const float k = contentScale;
    SRECT client = clientRect;
    if (client.isEmpty() || client.xmax - client.xmin == 0 || client.ymax - client.ymin == 0)
        client = {movieRect.xmin / 20, movieRect.xmax / 20, movieRect.ymin / 20, movieRect.ymax / 20};
    const int32_t X0 = client.xmin * P, X1 = client.xmax * P, Y0 = client.ymin * P, Y1 = client.ymax * P;
    const int32_t W = X1 - X0, H = Y1 - Y0;
    const int32_t mw = movieRect.xmax - movieRect.xmin, mh = movieRect.ymax - movieRect.ymin;

    const int32_t mode = modeFlags & 15;
    bool near = false;
    if (mode == ShowAll && W >= 1 && H >= 1 && mw >= 1 && mh >= 1) {
        const float t = W <= H ? std::trunc(float(mw) * (float(H) / float(mh))) - float(W)
                               : std::trunc(float(mh) * (float(W) / float(mw))) - float(H);
        near = std::fabs(t) < 2;
    }
    auto atLeast16 = [](int32_t v) { return v > 16 ? v : 16; };
    const bool floatRules = player_ && player_->isSwf8OrLater();
    MATRIX m;
    if (floatRules) {
        float sx = float(atLeast16(W)) / float(atLeast16(mw));
        float sy = float(atLeast16(H)) / float(atLeast16(mh));
        if (mode == NoScale)
            sx = sy = float(P) * zoom * k / 20;
        else if (mode == NoBorder)
            sx = sy = std::max(sx, sy);
        else if (mode == ShowAll && !near)
            sx = sy = std::min(sx, sy);
        m.setFloats(sx, 0, 0, sy);
    } else {
        int32_t sx = layoutDiv(atLeast16(W), atLeast16(mw));
        int32_t sy = layoutDiv(atLeast16(H), atLeast16(mh));
        if (mode == NoScale) {
            const int64_t zoomFixed = int64_t(std::trunc(zoom * 65536.0f)) << s;
            sx = sy = int32_t(std::lrint(float(zoomFixed) * k) / 20);
        } else if (mode == NoBorder) {
            sx = sy = std::max(sx, sy);
        } else if (mode == ShowAll && !near) {
            sx = sy = std::min(sx, sy);
        }
        m.a = sx;
        m.d = sy;
    }

    int32_t X, Y, u, v;
    if (modeFlags & AlignOrigin) {
        X = -X0;
        Y = -Y0;
        u = movieRect.xmin;
        v = movieRect.ymin;
    } else {
        if (modeFlags & AlignLeft) {
            X = X0;
            u = movieRect.xmin;
        } else if (modeFlags & AlignRight) {
            X = X1;
            u = movieRect.xmax;
        } else {
            X = (X0 + X1) >> 1;
            u = (movieRect.xmin + movieRect.xmax) >> 1;
        }
        if (modeFlags & AlignTop) {
            Y = Y0;
            v = movieRect.ymin;
        } else if (modeFlags & AlignBottom) {
            Y = Y1;
            v = movieRect.ymax;
        } else {
            Y = (Y0 + Y1) >> 1;
            v = (movieRect.ymin + movieRect.ymax) >> 1;
        }
    }
    if (floatRules) {
        m.tx = X - int32_t(std::trunc(float(u) * m.fa()));
        m.ty = Y - int32_t(std::trunc(float(v) * m.fd()));
    } else {
        m.tx = X - int32_t((int64_t(u) * m.a + 0x8000) >> 16);
        m.ty = Y - int32_t((int64_t(v) * m.d + 0x8000) >> 16);
    }
    fitScale = 1.0f;
    fitOffsetX = fitOffsetY = 0;
    m.tx &= -P;
    m.ty &= -P;

    RasterContext& raster = renderRoot_->raster;
    const uint32_t rasterFlags = (s != 0 ? uint32_t(lowQuality ^ 1) : 0u) | (smoothing ? 4u : 0u);
    MATRIX stored = stageMatrix_;
    MATRIX candidate = m;
    const bool sameLinear = MATRIX::linearEquals(stored, candidate, floatRules);
    if (sameLinear && m.tx == stageMatrix_.tx && m.ty == stageMatrix_.ty && raster.pixelScale == P &&
        raster.rasterFlags == rasterFlags)
        return;
    raster.pixelScale = P;
    stageMatrix_ = m;
    raster.rasterFlags = rasterFlags;
    raster.changed = true;
    if (player_)
        applyStageLayout();
}

void DisplayList::applyStageLayout()
{
    invalidateAll();
    root_->modified(SObject::Changed);
    notifyStageLayoutListeners();
}

void DisplayList::notifyStageLayoutListeners()
{
    ScriptObjectQueries* queries = player_ ? player_->scriptQueries : nullptr;
    if (!queries)
        return;
    // A hook runs script, which may change the root's children: each one is looked for afresh
    // among the children there are now.
    std::vector<const SObject*> told;
    for (;;) {
        SObject* listener = nullptr;
        for (SObject* child = root_->firstChild; child && !listener; child = child->nextSibling) {
            if (child->scriptObject() && (queries->interactiveFlags(*child) & ScriptObjectQueries::StageLayoutListener) &&
                std::find(told.begin(), told.end(), child) == told.end())
                listener = child;
        }
        if (!listener)
            return;
        told.push_back(listener);
        queries->stageLayoutChanged(*listener);
    }
}

void DisplayList::beginRebuild(int which, SObject* parent)
{
    RebuildStack& stack = rebuild_[which & 1];
    stack.parents.push_back(parent);
    stack.head = parent->firstChild;
    stack.pending = false;
    parent->firstChild = nullptr;
    parent->invalidateChildIndex();
}

namespace {

bool transformsEqual(const SObject* s, const SObject* n)
{
    MATRIX m1 = s->matrix, m2 = n->matrix;
    if (m1.mode != m2.mode) {
        m1.toFloat();
        m2.toFloat();
    }
    return m1 == m2 && s->colorTransform() == n->colorTransform() &&
           (!(n->flags & SObject::VisibilityFromPlacement) || (s->flags & SObject::Visible) == (n->flags & SObject::Visible));
}

bool rebuildMatches(const SObject* s, const SObject* n)
{
    const bool sprites = (s->kind == 6 || s->kind == 97) && (n->kind == 6 || n->kind == 97);
    if (s->ratio() != n->ratio() || (s->flags & SObject::CreatedByScript) != (n->flags & SObject::CreatedByScript))
        return false;
    if (sprites)
        return true;
    if (s->character != n->character || s->clipDepth() != n->clipDepth())
        return false;
    const bool keepsIdentity = s->kind == 2 || s->kind == 9 || s->kind == 10;
    return transformsEqual(s, n) || (keepsIdentity && s->swfVersion() >= 6);
}

} // namespace

void DisplayList::endRebuild(int which)
{
    RebuildStack& stack = rebuild_[which & 1];
    if (stack.parents.empty())
        return;
    SObject* q = stack.parents.back();
    rebuilding = true;
    SObject* old = stack.head;
    stack.head = nullptr;
    SObject** link = &q->firstChild;
    while (old) {
        SObject* s = old;
        SObject* n = *link;
        old = s->nextSibling;
        if (s->depth == SObject::scriptInsertedDepth) {
            s->nextSibling = n;
            *link = s;
            link = &s->nextSibling;
            continue;
        }
        if (n && s->depth == n->depth) {
            if (rebuildMatches(s, n)) {
                if (!transformsEqual(s, n) && !(s->flags & SObject::ScriptOwnedTransform)) {
                    s->modified(SObject::Changed);
                    if (n->flags & SObject::VisibilityFromPlacement)
                        s->flags = (s->flags & ~SObject::Visible) | (n->flags & SObject::Visible);
                    s->matrix = n->matrix;
                    s->setColorTransform(n->colorTransform());
                }
                if (mouseButton == n)
                    mouseButton = s;
                if (focusButton == n)
                    focusButton = s;
                if (!((s->flags & SObject::ScriptOwnedTransform) && s->swfVersion() > 8) && s->aux().blendMode != n->aux().blendMode) {
                    s->setBlendMode(n->aux().blendMode);
                    s->modified(SObject::Changed);
                }
                s->nextSibling = n->nextSibling;
                *link = s;
                link = &s->nextSibling;
                n->nextSibling = nullptr;
                player_->rebuildInProgress = true;
                player_->destroyTree(n);
                player_->rebuildInProgress = false;
            } else {
                player_->constructPlacedObject(n);
                link = &n->nextSibling;
                s->nextSibling = nullptr;
                SObject* gone = s;
                if (!player_->destroyDisplayObject(&gone, this) && *link == s)
                    link = &s->nextSibling;
            }
            continue;
        }
        if (!n || s->depth < n->depth) {
            if (s->depth < timelineDepthLimit) {
                s->nextSibling = nullptr;
                SObject* gone = s;
                if (!player_->destroyDisplayObject(&gone, this) && *link == s)
                    link = &s->nextSibling;
            } else {
                s->nextSibling = n;
                *link = s;
                link = &s->nextSibling;
            }
            continue;
        }
        old = s;
        player_->constructPlacedObject(n);
        link = &n->nextSibling;
    }
    for (; *link; link = &(*link)->nextSibling)
        player_->constructPlacedObject(*link);
    stack.parents.pop_back();
    q->invalidateChildIndex();
    rebuilding = false;
}

SObject* DisplayList::constructionTop() const
{
    return rebuild_[0].parents.empty() ? nullptr : rebuild_[0].parents.back();
}

} // namespace display
