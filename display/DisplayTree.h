#pragma once

#include "display/DisplayList.h"
#include "display/DisplayListManager.h"
#include "display/NodeLinkWatcher.h"
#include "display/PointerInput.h"

#include <cstdint>
#include <memory>
#include <string>

namespace display {

class DisplayEvents;
class LayerFilters;
class PlayerServices;
class RegionReporter;
class SCharacter;
class SObject;
class ScriptObjectQueries;
class ScriptThread;
struct PlacementRecord;

// The player's display-tree operations: placement, modification and removal by depth, the
// script-side child list changes and the player state they share. The player owns one and
// answers its movie-side calls through it.
class DisplayTree {
public:
    // Errors the script natives throw from the child list operations.
    enum ScriptError : int { NoError = 0, RemovalInProgress = 2094, AddedToOwnSubtree = 2150 };

    // Placing a definition places what its first frame or its state shows, and so on down: a
    // definition shown inside its own placement, or one more nesting than this, is refused as bad
    // content, as such a movie would nest without end.
    static constexpr int32_t kMaxPlacementNesting = 200;

    DisplayTree(PlayerServices& services, DisplayEvents& events);
    ~DisplayTree();
    DisplayTree(const DisplayTree&) = delete;
    DisplayTree& operator=(const DisplayTree&) = delete;

    PlayerServices& services() { return services_; }
    DisplayEvents& events() { return events_; }
    DisplayList& mainList() { return mainList_; }
    DisplayListManager& lists() { return lists_; }
    SObject* rootOf(DisplayList* list) { return (list ? list : &mainList_)->root(); }

    SObject* placeObject(SObject* parent, const PlacementRecord& record);
    SObject* modifyObject(SObject* parent, const PlacementRecord& record);
    void constructPlacedObject(SObject* node);
    void bindTimeline(SObject* object, ScriptThread* timeline);
    // Shows a button's state (1 up, 2 over, 3 down, 4 out-down): its records of the old state go,
    // those of the new one are placed. Nothing when the state is shown already unless forced.
    void setButtonState(SObject* button, int32_t state, bool force);
    static int32_t buttonState(const SObject* button);

    bool removeObjectAtDepth(SObject* parent, int32_t depth, ScriptThread* timeline);
    // link holds the object; true when it was destroyed, false when kept for its unload handlers.
    bool destroyDisplayObject(SObject** link, DisplayList* list);
    void moveToUnloadDepth(SObject* parent, SObject* object);
    ScriptError insertChildAt(SObject* child, SObject* parent, int32_t index, bool notify);
    ScriptError removeObject(SObject* child, bool notify);
    // First-generation depth change: exchanges two objects, or moves one to an empty depth.
    void swapDepth(SObject* parentA, int32_t depthA, SObject* parentB, int32_t depthB);
    void destroyChildren(SObject* object);
    // Deletes a node taken off every list, with its subtree.
    void destroyTree(SObject* object);
    void setLinkWatcher(NodeLinkWatcher* watcher) { linkWatcher_ = watcher; }
    NodeLinkWatcher* linkWatcher() const { return linkWatcher_; }
    // While the object is told it is destroyed: the top of the teardown that takes it, whose tree the object
    // is still in; null otherwise.
    SObject* teardownTopOf(const SObject* object) const { return object && object == destroying_.object ? destroying_.top : nullptr; }
    // Marks the timelines of the object and its descendants to skip their next advance.
    static void markSubtreeSkipAdvance(SObject* object);

    // The first-generation cacheAsBitmap property.
    void setLegacyCacheAsBitmap(SObject* object, bool value);
    static bool legacyCacheAsBitmap(const SObject* object);

    std::string nextInstanceName();
    void setNumericProperty(SObject* object, int index, double value);
    bool isSwf8OrLater() const;
    // Content version of the running code.
    int32_t swfVersion() const;

    // One line per node: depth, name, kind, flags and device bounds, indented by level.
    static std::string dumpTree(const SObject* root);

    // Outlines the painted area of every pass in each list's colour; switched off, every list is
    // redrawn so that no outline stays.
    void showRedrawRegions(bool on, uint32_t colour);

    // Off-screen draws, counted so that a draw started while another renders stays inside the outer one.
    void adjustDrawNesting(bool leave)
    {
        if (!leave)
            ++drawNesting_;
        else if (drawNesting_ > 0)
            --drawNesting_;
    }
    int32_t drawNesting() const { return drawNesting_; }

    bool hasLayers = false;
    bool redrawRegionsShown = false;
    // Told of every object the stage's render passes redraw; null when no profiler listens.
    RegionReporter* regionReporter = nullptr;
    int32_t immediateConstruction = 0;
    int32_t constructionNesting = 0;
    bool aborting = false;
    // Pointer state between the player's mouse and touch calls.
    PointerInput pointer {*this};
    // The script side's answers for pointer input; null until the script natives install them.
    ScriptObjectQueries* scriptQueries = nullptr;
    bool pendingUnload = false;
    bool rebuildInProgress = false;
    int32_t instanceCounter = 0;

private:
    SObject* createNode(SObject* parent, SObject** link, const PlacementRecord& record);
    void applyLayerProperties(SObject* node, const PlacementRecord& record, bool modifying);
    std::unique_ptr<LayerFilters> readPlacedFilters(const PlacementRecord& record);
    void setUpByKind(SObject* node, const PlacementRecord& record, bool& keep);
    // The parent whose timeline rebuild runs, or null: construction waits for the rebuild's end.
    SObject* constructionTop(const SObject* node);
    void construct(SObject* node);
    // Constructs the object alone; false where its children are left as they are.
    bool constructOneObject(SObject* node);
    // True when something below the object was kept for its unload handlers.
    bool unloadChildren(SObject* object);
    bool canDestroyNow(SObject* object);
    // Clears the waiting-for-construction mark of a subtree that has no script objects yet.
    void withdrawConstruction(SObject* object);
    // Destroys the subtree below top, and top itself when withTop.
    void tearDown(SObject* top, bool withTop);

    // Whether the character may be placed now; refused ones are reported as bad content.
    bool mayPlace(const SCharacter* character);
    void noteLinked(SObject* child)
    {
        if (linkWatcher_)
            linkWatcher_->linked(child);
    }
    void noteUnlinked(SObject* child, SObject* formerParent)
    {
        if (linkWatcher_)
            linkWatcher_->unlinked(child, formerParent);
    }

    PlayerServices& services_;
    DisplayEvents& events_;
    // The definitions whose placement is under way, outermost first.
    const SCharacter* placing_[kMaxPlacementNesting] = {};
    int32_t placingCount_ = 0;
    DisplayListManager lists_;
    DisplayList mainList_;
    int32_t drawNesting_ = 0;
    struct Destroying {
        const SObject* object = nullptr;
        SObject* top = nullptr;
    } destroying_;
    NodeLinkWatcher* linkWatcher_ = nullptr;
};

} // namespace display
