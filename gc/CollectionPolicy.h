#pragma once

#include <cstdint>

namespace gc {

class GC;
class GCHeap;
struct CollectorSettings;

// Decides when a collection starts, how much may be allocated between mark increments, how long
// an increment runs and when marking must finish; keeps the timing and volume statistics.
class CollectionPolicy
{
public:
    enum Event {
        kCollectionStart = 1,
        kStartDone = 2,
        kIncrementStart = 3,
        kIncrementEnd = 4,
        kFinalRootScanStart = 5,
        kFinalRootScanEnd = 6,
        kSweepStart = 7,
        kCollectionEnd = 8,
        kCollectionEndForced = 9,
        kReapStart = 10,
        kReapEnd = 11,
    };

    enum MarkCounter { kExactObjects, kConservativeObjects, kPointerFreeObjects,
                       kExactBytes, kConservativeBytes, kPointerFreeBytes, kMarkCounterCount };

    CollectionPolicy(GC* collector, GCHeap* heap, const CollectorSettings& settings);

    void noteEvent(Event event);
    void setGreedy();

    // Milliseconds an increment may run; 1 with short slices.
    double incrementMillis() const;
    // Bytes the last collection's end took for live turned out dead: the budgets become what
    // they would have been had the end known it.
    void lowerLiveEstimate(double bytes);
    bool finishMarkingNow() const { return R_ <= 0; }
    // The allocation allowed between slices of the lazy sweep that must end before marking starts.
    void grantLazySweepSlice();
    // Lazy finalization runs in slices with a lazy-sweep grant between them: the grant of the
    // cycle waits meanwhile, charged with what the slices' grants allowed, until resumed.
    void deferGrant();
    void resumeGrant();
    // A grant no larger than bytes for the increment under way; what it leaves goes back to R.
    void shortenGrant(int32_t bytes);
    double usedShare() const;
    uint32_t blockGrowthAllowance() const { return 1; }

    void addPages(uint64_t pages);
    void removePages(uint64_t pages);
    uint64_t pagesAllocated() const { return pagesAllocated_; }
    uint64_t maxPagesAllocated() const { return maxPagesAllocated_; }
    void addDependentBytes(uint64_t bytes) { dependentBytes_ += bytes; }
    void removeDependentBytes(uint64_t bytes) { dependentBytes_ -= bytes < dependentBytes_ ? bytes : dependentBytes_; }
    uint64_t dependentBytes() const { return dependentBytes_; }

    void countMarked(MarkCounter counter, uint32_t amount) { cycleMarks_[counter] += amount; }
    uint64_t bytesMarked() const;
    uint64_t objectsMarked() const;
    uint32_t cycleMarks(MarkCounter counter) const { return cycleMarks_[counter]; }

    void setCollectionFloor(uint32_t pages) { collectionFloor_ = pages; }
    uint32_t collectionFloor() const { return collectionFloor_; }
    bool collectionRequested() const { return collectionRequested_; }
    void setCollectionRequested(bool requested) { collectionRequested_ = requested; }
    // Forgets the phase in progress (out-of-memory abort).
    void forgetCurrentPhase() { currentPhase_ = 0; }

    double loadFactor() const { return L_; }
    double markRate() const { return markRate_; }
    double allocationBudget() const { return T_; }
    double remainingBudget() const { return R_; }
    double liveEstimate() const { return liveEstimate_; }
    uint32_t increments() const { return counts_[kIncrementPhase]; }
    uint32_t collections() const { return collectionEnds_; }
    // Accumulated milliseconds of start phases and increments.
    double markMillis() const;

    // The allocation budget every collector allocation decrements; below zero triggers work.
    int32_t remaining = 0;
    void giveBack(uint64_t bytes)
    {
        int64_t sum = int64_t(remaining) + int64_t(bytes);
        remaining = sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum);
    }

private:
    enum Phase { kStartPhase, kIncrementPhase, kFinalScanPhase, kSweepPhase, kReapPhase, kPhaseCount };

    void endPhase(Phase phase);
    void updateMarkRate();
    void nextIncrement();
    void endCollection(bool forced);
    void grantFirst();
    void applyGreedy();

    GC* collector_;
    GCHeap* heap_;
    uint64_t phaseTotals_[kPhaseCount] = {};
    uint64_t cycleReapTime_ = 0;
    uint64_t phaseMaxima_[kPhaseCount] = {};
    uint64_t cyclePhaseMaxima_[kPhaseCount] = {};
    uint64_t cycleCollectionTime_ = 0;
    uint64_t cycleElapsedTime_ = 0;
    uint32_t counts_[kPhaseCount] = {};
    uint32_t collectionEnds_ = 0;
    uint32_t cycleMarks_[kMarkCounterCount] = {};
    uint64_t markTotals_[kMarkCounterCount] = {};
    uint64_t pagesAllocated_ = 0;
    uint64_t maxPagesAllocated_ = 0;
    uint64_t dependentBytes_ = 0;
    uint32_t collectionFloor_;
    bool collectionRequested_ = false;
    bool greedy_;
    bool incremental_;
    bool shortSlices_;
    double targetIncrementTime_ = 0.005;
    double markRate_ = 104857600.0;
    const double* loads_;
    const double* loadCaps_;
    double L_;
    double f_;
    double efficiency_;
    double ceiling_;
    double liveEstimate_ = 0;
    double T_ = 0;
    double R_ = 0;
    int32_t incrementBudget_ = 0;
    int64_t deferredGrant_ = 0;
    bool grantDeferred_ = false;
    uint64_t cycleStart_ = 0;
    uint64_t phaseStart_ = 0;
    int currentPhase_ = 0;
    uint64_t markStart_ = 0;
    uint64_t markTimeTotal_ = 0;
};

} // namespace gc
