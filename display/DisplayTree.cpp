#include "display/DisplayTree.h"

#include "display/ClipActions.h"
#include "display/DisplayEvents.h"
#include "display/PlacementRecord.h"
#include "display/PlayerServices.h"
#include "display/SCharacter.h"
#include "display/SObject.h"
#include "display/ScriptPlayer.h"
#include "display/ScriptThread.h"
#include "display/ScriptVmServices.h"
#include "display/SubtreeWalk.h"
#include "display/SwfReader.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace display {

namespace {

constexpr uint32_t unloadEvent = 4;
constexpr uint32_t loadEvent = 1;
constexpr uint32_t initializeEvent = 0x200;

bool isSprite(const SObject* o)
{
    return o->kind == SCharacter::Sprite || o->kind == SCharacter::RuntimePlaceholder;
}

int32_t characterVersion(const SObject* o)
{
    return o->character && o->character->movie ? o->character->movie->version() : 0;
}

void invalidateDrawn(SObject* o)
{
    // What the last render drew: the layer's options may have changed since.
    const SRECT drawn = o->hadLayerLastRender() ? rectUnion(o->layer()->layerBounds, o->deviceBounds) : o->deviceBounds;
    if ((o->flags & SObject::Drawn) && o->renderRoot)
        o->renderRoot->invalidateRect(drawn);
    o->invalidateInLayers(drawn);
}

void invalidateTree(SObject* root)
{
    for (SObject* o = root; o; o = o->nextInSubtree(root))
        invalidateDrawn(o);
}

void forgetSubtree(DisplayList* list, SObject* root)
{
    for (SObject* o = root; o; o = o->nextInSubtree(root)) {
        list->forgetObject(o);
        if (list->legacyFocusObject == o)
            list->legacyFocusObject = nullptr;
    }
}

// After a move to another parent or list: the render root and the timeline's list follow.
void updateDisplayListBinding(SObject* root)
{
    for (SObject* o = root; o; o = o->nextInSubtree(root)) {
        if (o->parent)
            o->renderRoot = o->parent->renderRoot;
        DisplayList* list = o->displayList();
        if (RenderRoot* layer = o->layer())
            layer->displayList = list;
        if (o->ownTimeline && o->ownTimeline->displayObject() == o)
            o->ownTimeline->setDisplayList(list);
        if ((o->kind == SCharacter::EditText) && list)
            list->hasTextObjects = true;
    }
}

SObject** linkOf(SObject* parent, SObject* child)
{
    for (SObject** link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
        if (*link == child)
            return link;
    }
    return nullptr;
}

SRECT readScale9Grid(const SCharacter* ch)
{
    if (!ch->scalingGrid.present() || !ch->movie)
        return SRECT();
    SwfReader reader;
    reader.initFrom(ch->movie->reader(), ch->scalingGrid.position, ch->scalingGrid.position + ch->scalingGrid.length);
    const SRECT grid = reader.readRect();
    return reader.error() ? SRECT() : grid;
}

} // namespace

DisplayTree::DisplayTree(PlayerServices& services, DisplayEvents& events)
    : services_(services), events_(events), mainList_(this)
{
    lists_.add(&mainList_);
}

DisplayTree::~DisplayTree()
{
    lists_.remove(&mainList_);
}

SObject* DisplayTree::placeObject(SObject* parent, const PlacementRecord& record)
{
    if (!record.character) {
        services_.setFatalError(true);
        return nullptr;
    }
    SObject** link = nullptr;
    if (parent) {
        link = &parent->firstChild;
        int32_t previous = parent->firstChild ? parent->firstChild->depth : 0;
        for (SObject* child = parent->firstChild; child; child = child->nextSibling) {
            if (child->depth >= 1 && child->depth < previous)
                return nullptr;
            previous = child->depth;
            if (child->depth >= record.depth)
                break;
            link = &child->nextSibling;
        }
        // From version 6 a taken depth is the caller's to modify; older content stacks the new object in front.
        if (*link && (*link)->depth == record.depth && characterVersion(*link) > 5)
            return nullptr;
    }
    // What script creates nests as deep as the script's own calls, which the script machine bounds.
    const bool byTimeline = !(record.flags & PlacementRecord::ScriptCreated);
    if (byTimeline && !mayPlace(record.character))
        return nullptr;
    struct Placing {
        int32_t& count;
        bool counted;
        ~Placing()
        {
            if (counted)
                --count;
        }
    } placing {placingCount_, byTimeline};
    if (byTimeline)
        placing_[placingCount_++] = record.character;
    SObject* node = createNode(parent, link, record);
    bool keep = true;
    setUpByKind(node, record, keep);
    return keep ? node : nullptr;
}

bool DisplayTree::mayPlace(const SCharacter* character)
{
    const bool nested = std::find(placing_, placing_ + placingCount_, character) != placing_ + placingCount_;
    if (!nested && placingCount_ < kMaxPlacementNesting)
        return true;
    services_.reportBadContent();
    return false;
}

SObject* DisplayTree::createNode(SObject* parent, SObject** link, const PlacementRecord& record)
{
    auto* node = new SObject;
    node->parent = parent;
    if (parent) {
        if (*link && *link == parent->aux().childListMark) {
            *link = node;
        } else {
            node->nextSibling = *link;
            *link = node;
        }
        parent->invalidateChildIndex();
        node->renderRoot = parent->renderRoot;
        noteLinked(node);
    } else {
        node->flags |= SObject::Detached;
    }
    SCharacter* ch = record.character;
    node->character = ch;
    node->kind = ch->kind;
    node->matrix = record.matrix;
    node->depth = record.depth;
    node->setRatio(record.ratio);
    node->flags |= (record.flags >> 7) & SObject::CreatedByScript;
    if (record.scriptOwned)
        node->flags |= SObject::ScriptOwnedTransform;
    if (record.lockRoot)
        node->flags |= SObject::LockRoot;
    node->flags |= SObject::Visible;
    if (ch->flags & SCharacter::privateRecord)
        node->flags |= SObject::OwnsCharacter;
    if (ch->kind == SCharacter::RuntimePlaceholder)
        node->flags |= SObject::LoadedMovie;
    if (ch->scalingGrid.present())
        node->setScale9Grid(readScale9Grid(ch));
    node->setBlendMode(record.blendMode);
    applyLayerProperties(node, record, false);
    if ((record.flags & PlacementRecord::HasVisible) && swfVersion() >= 11) {
        setNumericProperty(node, 7, record.visible ? 1.0 : 0.0);
        node->flags |= SObject::VisibilityFromPlacement;
    }
    node->setColorTransform(record.colorTransform);

    if (record.flags & PlacementRecord::HasName) {
        node->name = record.name;
        node->hasName = true;
    } else {
        const int32_t kind = ch->kind;
        const bool named = node->isScriptVmContent() || kind == SCharacter::Sprite || kind == SCharacter::RuntimePlaceholder ||
                           kind == SCharacter::Button || (kind == SCharacter::EditText && characterVersion(node) >= 6);
        if (named) {
            node->name = nextInstanceName();
            node->hasName = true;
            node->flags |= SObject::NameNotPublished;
        }
    }
    node->timeline = parent ? parent->timeline : nullptr;
    node->setClipDepth((record.flags & PlacementRecord::HasClipDepth) ? record.clipDepth : 0);
    node->childIndexCount = 0;
    node->flags &= ~SObject::ChildIndexStale;
    node->modified(SObject::Changed);
    return node;
}

void DisplayTree::applyLayerProperties(SObject* node, const PlacementRecord& record, bool modifying)
{
    auto layer = [this, node]() {
        hasLayers = true;
        if (!node->layer())
            node->set3DLayer(std::make_unique<RenderRoot>(node->displayList()));
        return node->layer();
    };
    const int32_t version = swfVersion();
    if (record.flags & PlacementRecord::HasCacheAsBitmap) {
        RenderRoot* root = layer();
        root->options.flags = record.cacheAsBitmap ? (root->options.flags | RenderRoot::CacheAsBitmap)
                                                : (root->options.flags & ~RenderRoot::CacheAsBitmap);
    }
    if ((record.flags & PlacementRecord::OpaqueBackground) && version >= 11) {
        RenderRoot* root = layer();
        if (record.opaqueBackground >> 24) {
            root->options.flags |= RenderRoot::OpaqueBackground;
            root->options.background = record.opaqueBackground | 0xff000000;
        } else {
            root->options.flags &= ~RenderRoot::OpaqueBackground;
        }
    }
    if ((record.flags & PlacementRecord::HasFilterList) && (record.filterLength > 0 || modifying)) {
        RenderRoot* root = layer();
        // Older content replaces every layer switch; placement keeps them from 11, modification from 12.
        const bool replaces = modifying ? version < 12 : version < 11;
        root->options.flags = replaces ? RenderRoot::Filters : (root->options.flags | RenderRoot::Filters);
        std::unique_ptr<LayerFilters> filters = readPlacedFilters(record);
        // A timeline that places the same filters every frame keeps the layer's own list.
        const bool same = filters ? root->filters && root->filters->equals(*filters) : !root->filters || root->filters->count() == 0;
        if (!same) {
            root->filters = std::move(filters);
            root->filtersChanged = true;
        }
    }
}

std::unique_ptr<LayerFilters> DisplayTree::readPlacedFilters(const PlacementRecord& record)
{
    if (!record.filterData || record.filterLength <= 0)
        return nullptr;
    SwfReader reader;
    reader.init(record.filterData, record.filterPosition, record.filterPosition + record.filterLength);
    return services_.readFilterList(reader);
}

void DisplayTree::setUpByKind(SObject* node, const PlacementRecord& record, bool& keep)
{
    SCharacter* ch = node->character;
    ScriptPlayer* movie = ch->movie;
    const bool scriptVm = node->isScriptVmContent();
    auto bindNewTimeline = [this, node, movie]() {
        node->ownTimeline = std::make_unique<ScriptThread>(&services_);
        ScriptThread* t = node->ownTimeline.get();
        t->setMovie(movie);
        node->timeline = t;
        t->setDisplayList(node->displayList());
        t->setLayer(node->depth);
        t->setRootObject(node);
        return t;
    };
    switch (node->kind) {
    case SCharacter::Button:
        if (!scriptVm && aborting) {
            keep = false;
            return;
        }
        if (!scriptVm) {
            DisplayList* list = node->displayList();
            setButtonState(node, list ? list->rebindTrackedButton(node) : 1, false);
            if (aborting) {
                keep = false;
                return;
            }
        }
        if (characterVersion(node) < 6)
            return;
        bindNewTimeline();
        node->updateTransformCache(isSwf8OrLater());
        construct(node);
        return;
    case SCharacter::Sprite: {
        ScriptThread* t = bindNewTimeline();
        t->bindSprite(movie, ch);
        if ((record.flags & PlacementRecord::HasClipActions) && record.clipActionsData && record.clipActionsLength > 0) {
            ClipActions& actions = t->clipActions();
            actions.setMovie(movie);
            const int32_t version = record.clipActionVersion ? record.clipActionVersion
                                    : record.movieVersion   ? record.movieVersion
                                                            : characterVersion(node);
            actions.parse(record.clipActionsData, record.clipActionsPosition, record.clipActionsLength, record.clipActionsFileOffset,
                          version, nullptr);
        }
        if (record.flags & PlacementRecord::HasClipActions) {
            events_.dispatchClipEvent(node, initializeEvent);
            if (t->frameCount() > 0 || characterVersion(node) <= 5)
                events_.dispatchClipEvent(node, loadEvent);
        }
        construct(node);
        // A sprite constructed at placement already ran its first frame.
        if (!(t->flags() & ScriptThread::SkipNextAdvance)) {
            node->updateTransformCache(isSwf8OrLater());
            t->gotoFirstFrame();
        }
        t->setFlags(t->flags() & ~ScriptThread::SkipNextAdvance);
        return;
    }
    case SCharacter::EditText:
        if (!node->isScriptVmContent())
            events_.createTextObject(node);
        if (characterVersion(node) >= 6) {
            bindNewTimeline();
            node->updateTransformCache(isSwf8OrLater());
            construct(node);
        }
        return;
    case SCharacter::Video:
        bindNewTimeline();
        if (!constructionTop(node))
            constructPlacedObject(node);
        return;
    case SCharacter::Shape:
    case SCharacter::StaticText:
    case SCharacter::MorphShape:
    case SCharacter::BitmapShape:
        if (scriptVm)
            constructPlacedObject(node);
        return;
    default:
        return;
    }
}

SObject* DisplayTree::constructionTop(const SObject* node)
{
    DisplayList* list = node->displayList();
    SObject* top = (list ? list : &mainList_)->constructionTop();
    return top ? top : mainList_.constructionTop();
}

void DisplayTree::construct(SObject* node)
{
    if (!constructionTop(node))
        constructPlacedObject(node);
}

// Each object before its children, read as the constructors leave them. A rebuild placed the subtree
// without queueing it: while a construction runs it is built now, as a first placement builds it, so the
// children get script objects and bind to their parent's fields. Scripts nest objects deeper than the stack.
void DisplayTree::constructPlacedObject(SObject* root)
{
    SubtreeWalk walk = SubtreeWalk::subtreeOf(root);
    while (SObject* node = walk.next()) {
        if (!constructOneObject(node) || !constructionTop(node))
            walk.skipChildren();
    }
}

bool DisplayTree::constructOneObject(SObject* node)
{
    if (node->isScriptVmContent()) {
        ScriptVmServices* vm = services_.ensureVmCore();
        if (!vm)
            return false;
        vm->enqueueConstruct(node);
        return true;
    }
    if (characterVersion(node) < 6)
        return false;
    if (node->ownTimeline && !(node->flags & SObject::ConstructionStarted)) {
        node->flags |= SObject::ConstructionStarted;
        const int32_t kind = node->kind;
        const bool now = kind == SCharacter::Button || kind == SCharacter::EditText || kind == SCharacter::Video ||
                         (immediateConstruction && (node->flags & SObject::CreatedByScript));
        if (now) {
            if (isSprite(node)) {
                node->updateTransformCache(isSwf8OrLater());
                node->ownTimeline->gotoFirstFrame();
                if (characterVersion(node) >= 10)
                    markSubtreeSkipAdvance(node);
                else
                    node->ownTimeline->setFlags(node->ownTimeline->flags() | ScriptThread::SkipNextAdvance);
            }
            node->flags |= SObject::Busy;
            const bool ownsMarking = constructionNesting == 0;
            if (ownsMarking) {
                for (SObject* up = node->parent; up; up = up->parent)
                    up->flags |= SObject::Busy;
                constructionNesting = 1;
            }
            events_.runConstructor(node);
            node->flags &= ~SObject::Busy;
            if (ownsMarking) {
                for (SObject* up = node->parent; up; up = up->parent)
                    up->flags &= ~SObject::Busy;
                constructionNesting = 0;
            }
        } else if (isSprite(node)) {
            ActionRecord request;
            request.movie = node->character->movie;
            request.timeline = node->ownTimeline.get();
            request.priority = ActionRecord::kConstructionPriority;
            services_.queueActions(ActionRecord::Actions, request);
        }
    }
    return true;
}

void DisplayTree::bindTimeline(SObject* object, ScriptThread* timeline)
{
    object->timeline = timeline;
    timeline->setRootObject(object);
    if (timeline->movie() && timeline->movie()->isQS3())
        object->flags |= SObject::NameNotPublished | SObject::ScriptVmTimeline;
}

SObject* DisplayTree::modifyObject(SObject* parent, const PlacementRecord& record)
{
    if (!parent)
        return nullptr;
    SObject* object = parent->firstChild;
    while (object && object->depth < record.depth)
        object = object->nextSibling;
    if (!object || object->depth != record.depth || (object->flags & SObject::ScriptOwnedTransform))
        return nullptr;
    object->modified(SObject::Changed);
    if ((record.flags & PlacementRecord::HasCharacter) && record.character) {
        auto special = [](int32_t k) {
            return k == SCharacter::Sprite || k == SCharacter::Button || k == SCharacter::EditText || k == 14;
        };
        if (record.character->kind == object->kind || (!special(record.character->kind) && !special(object->kind))) {
            object->character = record.character;
            object->kind = record.character->kind;
            if (record.character->flags & SCharacter::privateRecord)
                object->flags |= SObject::OwnsCharacter;
            else
                object->flags &= ~SObject::OwnsCharacter;
        }
    }
    if (record.flags & PlacementRecord::HasMatrix) {
        object->matrix = record.matrix;
        object->updateTransformCache(isSwf8OrLater());
    }
    if (record.flags & PlacementRecord::HasColorTransform)
        object->setColorTransform(record.colorTransform);
    if (record.flags & PlacementRecord::HasRatio)
        object->setRatio(record.ratio);
    if (record.flags & PlacementRecord::HasBlendMode)
        object->setBlendMode(record.blendMode);
    applyLayerProperties(object, record, true);
    if ((record.flags & PlacementRecord::HasVisible) && swfVersion() >= 11)
        setNumericProperty(object, 7, record.visible ? 1.0 : 0.0);
    return object;
}

bool DisplayTree::removeObjectAtDepth(SObject* parent, int32_t depth, ScriptThread* timeline)
{
    if (!parent)
        return false;
    SObject** link = &parent->firstChild;
    if (timeline) {
        while (*link && !((*link)->timeline == timeline && timeline->displayObject() == *link))
            link = &(*link)->nextSibling;
    } else {
        while (*link && (*link)->depth < depth)
            link = &(*link)->nextSibling;
    }
    SObject* child = *link;
    if (!child || child->depth != depth || (child->flags & SObject::Busy))
        return false;
    child->flags |= SObject::Busy;
    if (destroyDisplayObject(link, parent->displayList()))
        return true;
    if (child->isScriptVmContent()) {
        child->parent = nullptr;
        noteUnlinked(child, parent);
    }
    child->flags &= ~SObject::Busy;
    return false;
}

// Each child's own children are unloaded before its unload event runs, as a recursive walk would take
// them; the stack stands in for the recursion, as scripts nest objects deeper than any thread's stack.
bool DisplayTree::unloadChildren(SObject* top)
{
    struct Level {
        SObject* object;
        DisplayList* list;
        SObject** link;
        bool kept;
    };
    std::vector<Level> levels;
    levels.push_back({top, top->displayList(), &top->firstChild, false});
    while (true) {
        if (SObject* next = *levels.back().link) {
            levels.push_back({next, next->displayList(), &next->firstChild, false});
            continue;
        }
        SObject* c = levels.back().object;
        const bool a = levels.back().kept;
        levels.pop_back();
        c->invalidateChildIndex();
        if (levels.empty())
            return a;
        Level& level = levels.back();
        invalidateDrawn(c);
        if (level.list)
            level.list->forgetObject(c);
        bool x = level.kept || a;
        if (isSprite(c) && c->ownTimeline && !(c->ownTimeline->flags() & ScriptThread::Unloading)) {
            const bool ran = events_.dispatchClipEvent(c, unloadEvent);
            c->ownTimeline->setFlags(c->ownTimeline->flags() | ScriptThread::Unloading);
            level.kept = false;
            x = x || ran;
        }
        if (x && (isSprite(c) || (c->kind == SCharacter::EditText && a))) {
            level.kept = true;
            level.link = &c->nextSibling;
            continue;
        }
        if (x)
            level.kept = true;
        c->count3DLayersInParents(-c->layers3DIn());
        *level.link = c->nextSibling;
        c->nextSibling = nullptr;
        level.object->setChildListMark(level.object->firstChild);
        destroyTree(c);
    }
}

bool DisplayTree::destroyDisplayObject(SObject** link, DisplayList* list)
{
    SObject* o = *link;
    if (isSprite(o) && o->ownTimeline && !rebuildInProgress) {
        ScriptThread* t = o->ownTimeline.get();
        if (t->flags() & ScriptThread::Unloading)
            return false;
        bool unloaded = false;
        if (!o->isScriptVmContent()) {
            const bool childrenKept = unloadChildren(o);
            unloaded = events_.dispatchClipEvent(o, unloadEvent) || childrenKept;
        }
        t->setFlags(t->flags() | ScriptThread::Unloading);
        if (unloaded) {
            *link = o->nextSibling;
            o->nextSibling = nullptr;
            moveToUnloadDepth(o->parent, o);
            pendingUnload = true;
            return false;
        }
    }
    invalidateDrawn(o);
    if (o->renderRoot)
        o->renderRoot->needsRedraw = true;
    if (list) {
        list->markNeedsCalc();
        forgetSubtree(list, o);
    }
    o->markAncestorsChanged();
    o->count3DLayersInParents(-o->layers3DIn());
    *link = o->nextSibling;
    o->nextSibling = nullptr;
    if (o->parent)
        o->parent->invalidateChildIndex();

    if (o->isScriptVmContent()) {
        invalidateTree(o);
        if (o->scriptObject()) {
            events_.dispatchEvent(o, "removed", true);
            if (events_.hasStageListeners(o))
                events_.dispatchToSubtree(o, "removedFromStage");
        }
        if (SObject* parent = o->parent; parent && swfVersion() >= 10) {
            o->parent = nullptr;
            noteUnlinked(o, parent);
        }
        o->flags |= SObject::Detached;
        // Removed before its construction ran (a jump passed over its frames): script never saw it,
        // so it leaves the queue instead of being built off the list.
        if (!o->scriptObject())
            withdrawConstruction(o);
        if (canDestroyNow(o)) {
            destroyTree(o);
            return true;
        }
        if (list && !o->scriptObject() && !list->rebuilding && !(o->flags & SObject::AwaitingConstruction)) {
            if (SObject* parent = o->parent) {
                o->parent = nullptr;
                noteUnlinked(o, parent);
            }
            o->flags |= SObject::Detached;
        }
        return false;
    }
    destroyTree(o);
    return true;
}

void DisplayTree::withdrawConstruction(SObject* root)
{
    for (SObject* o = root; o;) {
        const bool built = o->scriptObject() != nullptr;
        if (!built)
            o->flags &= ~SObject::AwaitingConstruction;
        o = o->nextInSubtree(root, built);
    }
}

bool DisplayTree::canDestroyNow(SObject* root)
{
    for (SObject* o = root; o; o = o->nextInSubtree(root)) {
        if (o->scriptObject()) {
            const int state = events_.scriptObjectState(o);
            if (state != 1 && state != 2)
                return false;
        }
        if (o->flags & SObject::AwaitingConstruction)
            return false;
    }
    return true;
}

void DisplayTree::moveToUnloadDepth(SObject* parent, SObject* object)
{
    object->depth = -object->depth - 1;
    SObject** link = &parent->firstChild;
    while (*link && (*link)->depth < object->depth)
        link = &(*link)->nextSibling;
    object->nextSibling = *link;
    *link = object;
    object->parent = parent;
    object->flags &= ~SObject::Detached;
    parent->invalidateChildIndex();
    noteLinked(object);
}

DisplayTree::ScriptError DisplayTree::insertChildAt(SObject* c, SObject* parent, int32_t index, bool notify)
{
    if (!c || !parent)
        return NoError;
    // Checked for every child, parented or not: linking a container under itself would close a cycle.
    if (parent->isDescendantOf(c))
        return AddedToOwnSubtree;
    if (SObject* p = c->parent) {
        notify = notify && parent != p;
        if (notify && c->scriptObject()) {
            events_.dispatchEvent(c, "removed", true);
            if (aborting)
                return NoError;
            if (events_.hasStageListeners(c))
                events_.dispatchToSubtree(c, "removedFromStage");
        }
        SObject** link = linkOf(p, c);
        if (!link) {
            services_.setFatalError(true);
            return NoError;
        }
        c->markAncestorsChanged();
        c->count3DLayersInParents(-c->layers3DIn());
        *link = c->nextSibling;
        c->nextSibling = nullptr;
        p->flags |= SObject::ChildIndexStale;
        if (p->childIndexCount > 0)
            --p->childIndexCount;
        invalidateTree(c);
    }
    SObject** slot = &parent->firstChild;
    const bool indexUsable = !(parent->flags & SObject::ChildIndexStale) && index > 0 &&
                             parent->childIndexCount >= index && size_t(index) <= parent->childIndex.size();
    if (indexUsable) {
        slot = &parent->childIndex[size_t(index) - 1]->nextSibling;
    } else {
        for (int32_t i = 0; i < index && *slot; ++i)
            slot = &(*slot)->nextSibling;
    }
    c->nextSibling = *slot;
    *slot = c;
    c->parent = parent;
    noteLinked(c);
    c->count3DLayersInParents(c->layers3DIn());
    c->flags &= ~SObject::Detached;
    c->depth = SObject::scriptInsertedDepth;
    updateDisplayListBinding(c);
    c->modified(SObject::Changed);
    c->flags |= SObject::ScriptOwnedTransform | SObject::DepthOrParentChanged;
    if (c->nextSibling || (parent->flags & SObject::ChildIndexStale) || parent->childIndexCount == 0) {
        parent->invalidateChildIndex();
    } else {
        parent->childIndex.resize(size_t(parent->childIndexCount));
        parent->childIndex.push_back(c);
        ++parent->childIndexCount;
    }
    parent->markAncestorsChanged();
    parent->flags |= SObject::DescendantChanged;
    if (notify && c->scriptObject()) {
        events_.dispatchEvent(c, "added", true);
        if (events_.hasStageListeners(c))
            events_.dispatchToSubtree(c, "addedToStage");
    }
    return NoError;
}

DisplayTree::ScriptError DisplayTree::removeObject(SObject* c, bool notify)
{
    if (!c || !c->parent)
        return NoError;
    if (c->flags & SObject::ScriptRemoval)
        return RemovalInProgress;
    c->flags |= SObject::ScriptRemoval;
    if (notify && c->scriptObject()) {
        events_.dispatchEvent(c, "removed", true);
        if (events_.hasStageListeners(c))
            events_.dispatchToSubtree(c, "removedFromStage");
    }
    SObject* parent = c->parent;
    SObject** link = parent ? linkOf(parent, c) : nullptr;
    if (link) {
        DisplayList* list = c->displayList();
        c->modified(SObject::Changed);
        c->flags |= SObject::ScriptOwnedTransform;
        c->depth = SObject::scriptInsertedDepth;
        *link = c->nextSibling;
        parent->flags |= SObject::ChildIndexStale;
        if (parent->childIndexCount > 0)
            --parent->childIndexCount;
        if (RenderRoot* layer = c->layer())
            layer->displayList = nullptr;
        invalidateTree(c);
        c->count3DLayersInParents(-c->layers3DIn());
        c->parent = nullptr;
        c->flags |= SObject::Detached;
        c->nextSibling = nullptr;
        c->renderRoot = c->layer();
        updateDisplayListBinding(c);
        if (list)
            forgetSubtree(list, c);
        noteUnlinked(c, parent);
    }
    c->flags &= ~SObject::ScriptRemoval;
    return NoError;
}

void DisplayTree::swapDepth(SObject* parentA, int32_t depthA, SObject* parentB, int32_t depthB)
{
    if (!parentA || !parentB || depthA == depthB)
        return;
    auto linkAtDepth = [](SObject* parent, int32_t depth) {
        SObject** link = &parent->firstChild;
        while (*link && (*link)->depth < depth)
            link = &(*link)->nextSibling;
        return link;
    };
    auto moved = [](SObject* o, int32_t depth) {
        o->modified(SObject::Changed);
        o->flags |= SObject::ScriptOwnedTransform | SObject::DepthOrParentChanged;
        o->depth = depth;
        if (o->ownTimeline)
            o->ownTimeline->setLayer(depth);
    };
    SObject** qLink = linkAtDepth(parentA, depthA);
    SObject** sLink = linkAtDepth(parentB, depthB);
    SObject* q = *qLink;
    SObject* s = *sLink;
    if (q && q->depth == depthA) {
        if (s && s->depth == depthB) {
            moved(q, depthB);
            moved(s, depthA);
            if (q->nextSibling == s) {
                q->nextSibling = s->nextSibling;
                s->nextSibling = q;
                *qLink = s;
            } else if (s->nextSibling == q) {
                s->nextSibling = q->nextSibling;
                q->nextSibling = s;
                *sLink = q;
            } else {
                std::swap(*qLink, *sLink);
                std::swap(q->nextSibling, s->nextSibling);
            }
            q->count3DLayersInParents(-q->layers3DIn());
            s->count3DLayersInParents(-s->layers3DIn());
            std::swap(q->parent, s->parent);
            noteLinked(q);
            noteLinked(s);
            q->count3DLayersInParents(q->layers3DIn());
            s->count3DLayersInParents(s->layers3DIn());
            updateDisplayListBinding(q);
            updateDisplayListBinding(s);
        } else {
            moved(q, depthB);
            *qLink = q->nextSibling;
            SObject** target = linkAtDepth(parentB, depthB);
            q->nextSibling = *target;
            *target = q;
            q->count3DLayersInParents(-q->layers3DIn());
            q->parent = parentB;
            noteLinked(q);
            q->markAncestorsChanged();
            q->count3DLayersInParents(q->layers3DIn());
            updateDisplayListBinding(q);
        }
    }
    parentA->invalidateChildIndex();
    parentB->invalidateChildIndex();
}

void DisplayTree::destroyChildren(SObject* o)
{
    tearDown(o, false);
}

void DisplayTree::destroyTree(SObject* o)
{
    tearDown(o, true);
}

// Children go before their parent, each in sibling order, each detached and forgotten by its list
// before its own children go. The stack stands in for recursion, as scripts can nest objects deeper
// than any thread's stack. An object's list forgets its whole subtree at once, so a descendant in
// that same list is not forgotten again: the teardown stays linear in the size of the tree.
void DisplayTree::tearDown(SObject* top, bool withTop)
{
    struct Level {
        SObject* object;
        SObject* nextChild;
        DisplayList* forgotten;
    };
    std::vector<Level> levels;
    levels.push_back({top, std::exchange(top->firstChild, nullptr), nullptr});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (SObject* child = level.nextChild) {
            level.nextChild = std::exchange(child->nextSibling, nullptr);
            invalidateDrawn(child);
            DisplayList* forgotten = level.forgotten;
            if (DisplayList* list = child->displayList(); list && list != forgotten) {
                forgetSubtree(list, child);
                forgotten = list;
            }
            levels.push_back({child, std::exchange(child->firstChild, nullptr), forgotten});
            continue;
        }
        SObject* o = level.object;
        levels.pop_back();
        o->invalidateChildIndex();
        if (o == top && !withTop)
            break;
        const Destroying outer = std::exchange(destroying_, {o, top});
        events_.objectDestroyed(o);
        destroying_ = outer;
        delete o;
    }
}

void DisplayTree::markSubtreeSkipAdvance(SObject* root)
{
    for (SObject* o = root; o; o = o->nextInSubtree(root)) {
        if (o->ownTimeline)
            o->ownTimeline->setFlags(o->ownTimeline->flags() | ScriptThread::SkipNextAdvance);
    }
}

void DisplayTree::setLegacyCacheAsBitmap(SObject* object, bool value)
{
    if (!object->layer())
        object->set3DLayer(std::make_unique<RenderRoot>(object->displayList()));
    RenderRoot* root = object->layer();
    const uint32_t before = root->options.flags;
    if (value) {
        root->options.flags |= RenderRoot::CacheAsBitmap;
        hasLayers = true;
    } else {
        root->options.flags &= ~RenderRoot::CacheAsBitmap;
    }
    if (root->options.flags != before) {
        object->modified(SObject::Changed);
        root->needsRedraw = true;
    }
    if (object->swfVersion() > 8)
        object->flags |= SObject::ScriptOwnedTransform;
}

bool DisplayTree::legacyCacheAsBitmap(const SObject* object)
{
    const RenderRoot* root = object->layer();
    return root && (root->options.flags & (RenderRoot::CacheAsBitmap | RenderRoot::Filters));
}

std::string DisplayTree::nextInstanceName()
{
    return "instance" + std::to_string(++instanceCounter);
}

void DisplayTree::setNumericProperty(SObject* object, int index, double value)
{
    enum { X = 0, Y = 1, XScale = 2, YScale = 3, Alpha = 6, Visible = 7, Width = 8, Height = 9, Rotation = 10 };
    switch (index) {
    case X:
    case Y: {
        const double v = std::isnan(value) ? 0 : value * 20;
        const int32_t twips = int32_t(std::clamp(std::trunc(v), -2147483648.0, 2147483647.0));
        int32_t& slot = index == X ? object->matrix.tx : object->matrix.ty;
        if (slot == twips)
            return;
        slot = twips;
        break;
    }
    case XScale:
    case YScale:
    case Rotation: {
        const double current = index == XScale ? object->xScale : (index == YScale ? object->yScale : object->rotation);
        if (current == value)
            return;
        object->setScaleProperty(index, value, isSwf8OrLater());
        break;
    }
    case Alpha: {
        ColorTransform ct = object->colorTransform();
        const int16_t multiplier = std::isnan(value) ? 0 : int16_t(int32_t(std::clamp(value * 2.56, -32768.0, 32767.0)));
        if (ct.multiplier[ColorTransform::Alpha] == multiplier)
            return;
        ct.multiplier[ColorTransform::Alpha] = multiplier;
        ct.updateFlags();
        object->setColorTransform(ct);
        break;
    }
    case Visible:
        if (value != 0 && !std::isnan(value))
            object->flags |= SObject::Visible;
        else
            object->flags &= ~SObject::Visible;
        break;
    case Width:
    case Height:
        if (!(value >= 0))
            return;
        object->setScaleProperty(index, value, isSwf8OrLater());
        break;
    default:
        return;
    }
    object->modified(SObject::Changed);
}

bool DisplayTree::isSwf8OrLater() const
{
    return swfVersion() >= 8;
}

int32_t DisplayTree::swfVersion() const
{
    const ScriptPlayer* root = services_.rootMovie();
    return root ? root->version() : 0;
}

std::string DisplayTree::dumpTree(const SObject* root)
{
    std::string out;
    auto line = [&out](const SObject* o, int level, auto& self) -> void {
        char text[160];
        const SRECT& b = o->deviceBounds;
        std::snprintf(text, sizeof text, "%*s%d %s kind %d flags %08x ", level * 2, "", o->depth,
                      o->hasName ? o->name.c_str() : "-", o->kind, o->flags);
        out += text;
        if (b.isEmpty())
            out += "bounds empty\n";
        else
            out += "bounds " + std::to_string(b.xmin) + ".." + std::to_string(b.xmax) + " " + std::to_string(b.ymin) + ".." +
                   std::to_string(b.ymax) + "\n";
        for (const SObject* child = o->firstChild; child; child = child->nextSibling)
            self(child, level + 1, self);
    };
    if (root)
        line(root, 0, line);
    return out;
}

} // namespace display
