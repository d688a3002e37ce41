#include "gc/CollectionPolicy.h"

#include "gc/CollectorSettings.h"
#include "gc/GC.h"
#include "gc/GCHeap.h"
#include "gc/TickClock.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace gc {

namespace {

constexpr int32_t kGreedyRemaining = -1073741823;
constexpr double kMinimumMarkRate = 10485760.0;
constexpr int32_t kLazySweepGrant = 256 * 1024;

int32_t clampGrant(double grant)
{
    if (!(grant >= 1.0))
        return 1;
    if (grant > 2147483647.0)
        return 2147483647;
    return static_cast<int32_t>(grant);
}

} // namespace

CollectionPolicy::CollectionPolicy(GC* collector, GCHeap* heap, const CollectorSettings& settings)
    : collector_(collector),
      heap_(heap),
      collectionFloor_(settings.collectionFloorPages),
      greedy_(settings.mode == CollectorSettings::kGreedy),
      incremental_(settings.mode == CollectorSettings::kIncremental || settings.mode == CollectorSettings::kGreedy),
      shortSlices_(settings.shortSlices),
      loads_(heap->settings().loads),
      loadCaps_(heap->settings().loadCaps),
      L_(loads_[0]),
      f_(1.0 - 1.0 / loads_[0]),
      efficiency_(heap->settings().workShare),
      ceiling_(heap->settings().loadCeiling)
{
#if RAVELMOOR_GC_STRESS
    if (settings.mode != CollectorSettings::kDisabled) {
        greedy_ = true;
        incremental_ = true;
    }
#endif
    T_ = R_ = static_cast<double>(collectionFloor_) * 4096.0;
    grantFirst();
}

void CollectionPolicy::grantFirst()
{
    int32_t grant = incremental_ ? std::max<int32_t>(clampGrant(T_ * f_), 1) : clampGrant(T_);
    remaining = incrementBudget_ = grant;
    R_ = T_ - grant;
    applyGreedy();
}

void CollectionPolicy::setGreedy()
{
    greedy_ = true;
    incremental_ = true;
    applyGreedy();
}

void CollectionPolicy::applyGreedy()
{
    if (greedy_)
        remaining = kGreedyRemaining;
}

void CollectionPolicy::noteEvent(Event event)
{
    uint64_t now = platformGetTicks();
    switch (event) {
    case kCollectionStart:
        for (int i = 0; i < kMarkCounterCount; ++i) {
            markTotals_[i] += cycleMarks_[i];
            cycleMarks_[i] = 0;
        }
        std::fill(std::begin(cyclePhaseMaxima_), std::end(cyclePhaseMaxima_), 0);
        cycleCollectionTime_ = 0;
        cycleReapTime_ = 0;
        cycleStart_ = now;
        markStart_ = now;
        phaseStart_ = now;
        currentPhase_ = event;
        break;
    case kIncrementStart:
    case kFinalRootScanStart:
        markStart_ = now;
        phaseStart_ = now;
        currentPhase_ = event;
        break;
    case kSweepStart:
    case kReapStart:
        phaseStart_ = now;
        currentPhase_ = event;
        break;
    case kStartDone:
        endPhase(kStartPhase);
        updateMarkRate();
        break;
    case kIncrementEnd:
        endPhase(kIncrementPhase);
        updateMarkRate();
        nextIncrement();
        break;
    case kFinalRootScanEnd:
        endPhase(kFinalScanPhase);
        updateMarkRate();
        break;
    case kCollectionEnd:
    case kCollectionEndForced:
        endPhase(kSweepPhase);
        endCollection(event == kCollectionEndForced);
        break;
    case kReapEnd:
        endPhase(kReapPhase);
        break;
    }
}

void CollectionPolicy::endPhase(Phase phase)
{
    uint64_t elapsed = platformGetTicks() - phaseStart_;
    phaseTotals_[phase] += elapsed;
    phaseMaxima_[phase] = std::max(phaseMaxima_[phase], elapsed);
    cyclePhaseMaxima_[phase] = std::max(cyclePhaseMaxima_[phase], elapsed);
    cycleCollectionTime_ += elapsed;
    if (phase == kReapPhase)
        cycleReapTime_ += elapsed;
    ++counts_[phase];
    currentPhase_ = 0;
}

void CollectionPolicy::updateMarkRate()
{
    markTimeTotal_ += platformGetTicks() - markStart_;
    markStart_ = platformGetTicks();
    double seconds = static_cast<double>(markTimeTotal_) / static_cast<double>(platformTicksPerSecond());
    if (seconds > 0)
        markRate_ = static_cast<double>(bytesMarked()) / seconds;
    markRate_ = std::max(markRate_, kMinimumMarkRate);
}

void CollectionPolicy::nextIncrement()
{
    if (remaining < 0) {
        R_ += remaining;
        remaining = 0;
    }
    int32_t grant = clampGrant(targetIncrementTime_ * markRate_ * (L_ - 1.0) * (1.0 - f_) / L_);
    remaining = incrementBudget_ = grant;
    R_ -= grant;
    applyGreedy();
}

void CollectionPolicy::grantLazySweepSlice()
{
    remaining = kLazySweepGrant;
    applyGreedy();
}

void CollectionPolicy::deferGrant()
{
    if (greedy_)
        return;
    deferredGrant_ += int64_t(remaining) - kLazySweepGrant;
    remaining = kLazySweepGrant;
    grantDeferred_ = true;
}

void CollectionPolicy::resumeGrant()
{
    int64_t sum = int64_t(remaining) + deferredGrant_;
    deferredGrant_ = 0;
    grantDeferred_ = false;
    remaining = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
    applyGreedy();
}

void CollectionPolicy::shortenGrant(int32_t bytes)
{
    if (greedy_ || remaining <= bytes)
        return;
    R_ += remaining - bytes;
    incrementBudget_ -= remaining - bytes;
    remaining = bytes;
}

void CollectionPolicy::endCollection(bool forced)
{
    ++collectionEnds_;
    uint64_t now = platformGetTicks();
    cycleElapsedTime_ = now - cycleStart_;
    double c = static_cast<double>(collector_->bytesInUse() + dependentBytes_);
    if (forced)
        c = std::max(c, liveEstimate_);
    liveEstimate_ = c;

    int band = 0;
    while (band < 6 && !(loadCaps_[band] > c / 1048576.0))
        ++band;
    if (static_cast<double>(cycleCollectionTime_) > efficiency_ * static_cast<double>(cycleElapsedTime_)) {
        double ratio = cycleElapsedTime_ ? std::floor(static_cast<double>(cycleCollectionTime_)
                                                      / static_cast<double>(cycleElapsedTime_)) : 0.0;
        L_ += std::min((L_ - 1.0) * (ratio + 1.0), 1.0);
        if (ceiling_ != 0)
            L_ = std::min(L_, loads_[band] * ceiling_);
    } else {
        L_ = (loads_[band] + L_) / 2.0;
    }
    T_ = std::max(c * (L_ - 1.0), static_cast<double>(collectionFloor_) * 4096.0 - c);
    R_ = T_;
    grantFirst();
}

void CollectionPolicy::lowerLiveEstimate(double bytes)
{
    double c = std::max(liveEstimate_ - bytes, 0.0);
    double t = std::max(c * (L_ - 1.0), static_cast<double>(collectionFloor_) * 4096.0 - c);
    double change = t - T_;
    liveEstimate_ = c;
    T_ = t;
    // An incremental cycle's first grant is the share f of the budget, the rest is left for
    // marking; otherwise the grant is the whole budget.
    double grantChange = incremental_ ? change * f_ : change;
    // While lazy finalization runs, the cycle's grant waits and remaining is only the grant
    // between its slices: lowering that would run the next slice at the next allocation.
    if (grantDeferred_) {
        deferredGrant_ += static_cast<int64_t>(grantChange);
    } else if (!greedy_) {
        double lowered = std::clamp(static_cast<double>(remaining) + grantChange, -2147483647.0, 2147483647.0);
        remaining = static_cast<int32_t>(lowered);
    }
    R_ += change - grantChange;
}

double CollectionPolicy::incrementMillis() const
{
    if (shortSlices_)
        return 1.0;
    if (incrementBudget_ <= 0)
        return 5.0;
    // Explicit frees give bytes back to remaining, which may then exceed the grant: nothing of
    // it is used, and the increment is the shortest. An overdraft lengthens the increment, up to
    // what the unsigned length holds.
    double used = std::max(static_cast<double>(incrementBudget_) - remaining, 0.0);
    double millis = std::min(5.0 * used / incrementBudget_, 4294967295.0);
    return static_cast<double>(static_cast<uint32_t>(millis));
}

double CollectionPolicy::usedShare() const
{
    if (T_ <= 0)
        return 0;
    double x = std::max((R_ + remaining) / T_, 0.0);
    return x > 1.0 ? 0.0 : 1.0 - x;
}

void CollectionPolicy::addPages(uint64_t pages)
{
    pagesAllocated_ += pages;
    maxPagesAllocated_ = std::max(maxPagesAllocated_, pagesAllocated_);
}

void CollectionPolicy::removePages(uint64_t pages) { pagesAllocated_ -= std::min(pages, pagesAllocated_); }

uint64_t CollectionPolicy::bytesMarked() const
{
    return markTotals_[kExactBytes] + markTotals_[kConservativeBytes] + markTotals_[kPointerFreeBytes]
           + cycleMarks_[kExactBytes] + cycleMarks_[kConservativeBytes] + cycleMarks_[kPointerFreeBytes];
}

uint64_t CollectionPolicy::objectsMarked() const
{
    return markTotals_[kExactObjects] + markTotals_[kConservativeObjects] + markTotals_[kPointerFreeObjects]
           + cycleMarks_[kExactObjects] + cycleMarks_[kConservativeObjects] + cycleMarks_[kPointerFreeObjects];
}

double CollectionPolicy::markMillis() const
{
    return static_cast<double>(phaseTotals_[kStartPhase] + phaseTotals_[kIncrementPhase]) * 1000.0
           / static_cast<double>(platformTicksPerSecond());
}

} // namespace gc
