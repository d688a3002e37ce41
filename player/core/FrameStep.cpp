// The frame step: pacing by clock or stream sound, the frame work, rendering and statistics.
#include "player/core/CorePlayer.h"
#include "player/core/PlayerCaptureDevices.h"

#include "diagnostics/telemetry/TelemetrySpan.h"
#include "display/DisplayList.h"
#include "gc/GCHeap.h"
#include "player/LogFiles.h"
#include "player/core/ASyncManager.h"
#include "player/core/DebuggerSession.h"
#include "player/core/CorePlayerContent.h"
#include "player/core/FrameContent.h"
#include "player/core/LegacyRuntime.h"
#include "player/core/PlayerTelemetry.h"
#include "player/core/StageView.h"
#include "player/core/script/DisplayObjectKeeper.h"
#include "player/core/script/PlayerQvmCore.h"
#include "player/core/script/ScriptApiServices.h"
#include "player/core/script/ScriptCoreFactory.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace player {

namespace {

// Clock differences wrap like the 32-bit millisecond counter they come from.
int32_t since(int32_t now, int32_t then)
{
    return int32_t(uint32_t(now) - uint32_t(then));
}

int32_t roundToInt(double value)
{
    return int32_t(std::lround(value));
}

constexpr int32_t kRecentIntervals = 5;
constexpr int32_t kHeapPageBytes = 4096;
constexpr int32_t kHeapSampleMs = 1000;
constexpr int32_t kReportIntervalMs = 10000;
// A sixteenth of a 60 Hz frame.
constexpr double kAbandonedTreesMillisPerFrame = 1.0;
constexpr int32_t kFrameReportReason = 2;

} // namespace

void CorePlayer::adoptQvmCore(PlayerQvmCore* core)
{
    if (debuggerSession_ && qvmCore_ != core)
        debuggerSession_->scriptCoreChanged(core);
    if (qvmCore_ && qvmCore_ != core && scriptCoreFactory)
        scriptCoreFactory->releaseScriptCore(qvmCore_);
    delete qvmCore_;
    qvmCore_ = core;
    if (core && systemServices)
        core->systemServices = systemServices;
    if (core && permissionHost)
        core->permissionHost = permissionHost;
}

void CorePlayer::stepWork(CorePlayer* player, void* context)
{
    int32_t timerDriven = *static_cast<int32_t*>(context);
    if (player->fatalError)
        return;
    ++player->doPlayNesting;
    player->startTelemetry();
    diag::Telemetry* telemetry = player->telemetry();
    if (telemetry) {
        player->serviceTelemetry();
        {
            diag::TelemetrySpan doplay(telemetry, ".tlm.doplay");
            telemetry->pump();
            if (PlayerTelemetry* session = player->telemetrySession())
                session->update();
        }
        if (telemetry->spanDepth() == 0 && telemetry->isConnected())
            telemetry->sendTime(".enter");
    }
    // The client's requests; while it has not answered a processed tag the frame waits.
    if (DebuggerSession* session = player->debuggerSession(); session && session->poll()) {
        --player->doPlayNesting;
        return;
    }
    // Forced: the tool reads every frame's end from it, however short the frame.
    diag::TelemetrySpan exit(telemetry, ".exit", true);
    FrameContent* content = player->frameContent;
    // Only a surface that reports it cannot present holds the frames back.
    bool mayRun = player->alwaysRunFrames() || (player->apiVersion >= 32 && player->backgroundExecutionAllowed()) ||
                  !content || content->surfaceState() != 1;
    if (mayRun) {
        bool due = player->prepareFrame() && player->isFrameDue(timerDriven);
        if (due)
            player->runFrame();
        player->renderIfDue();
        if (due)
            player->autoAdjustQuality();
    }
    if (player->doPlayNesting > 0)
        --player->doPlayNesting;
}

void CorePlayer::doPlay(int32_t timerDriven)
{
    enter(this, &CorePlayer::stepWork, &timerDriven);
}

bool CorePlayer::prepareFrame()
{
    if (paused || frameSuspendCount > 0 || closingConnection)
        return false;
    // Messages get a third of a frame; the step itself counts as nested, so the drain is
    // entered with the counter lowered for its duration.
    int32_t nesting = doPlayNesting;
    doPlayNesting = 0;
    processAsyncMessages(int32_t(framePeriod() * 0.33));
    doPlayNesting = nesting;
    asyncManager_.sweep(this);
    if (!movieStarted)
        return false;
    if (microphones)
        microphones->poll();
    if (captureDevices_)
        captureDevices_->list().tick();
    if (scriptNesting > 0) {
        // Timers keep their pace while a legacy call is nested; the frame waits.
        isFrameDue(1);
        return false;
    }
    if (fullRedrawPending) {
        if (frameContent) {
            for (display::DisplayList* list : frameContent->displayLists())
                list->invalidateAll();
            frameContent->releaseRenderCaches();
        }
        fullRedrawPending = false;
    }
    return true;
}

bool CorePlayer::isFrameDue(int32_t timerDriven)
{
    if (fatalError)
        return false;
    frameStartTime = clockMs();
    framesDue = paused ? 0 : 1;
    soundSyncTimeline = nullptr;

    FrameContent::StreamPace pace;
    if (!paused && frameContent && frameContent->findStreamPace(pace)) {
        framesDue = pace.soundFrameLead;
        if (swfVersion() >= 6) {
            recentFrameIntervals[recentFrameIndex] = since(frameStartTime, roundToInt(frameTargetTime));
            recentFrameIndex = (recentFrameIndex + 1) % kRecentIntervals;
            int32_t largest = 0;
            int32_t sum = 0;
            for (int32_t sample : recentFrameIntervals) {
                largest = std::max(largest, sample);
                sum += sample;
            }
            // The largest latency is left out: one late step does not push the timeline ahead.
            int32_t rest = sum - largest;
            if (rest >= 44 && rest <= 3999) {
                double period = framePeriod();
                int32_t lead = int32_t(period) + rest / 4 + roundToInt(period * 0.5);
                // The samples of one frame in milliseconds, every rate counted as 44.1 kHz.
                int32_t frameMs = ((pace.samplesPerFrame << (3 - pace.rateCode)) * 10) / 441;
                if (frameMs == -1)
                    framesDue -= lead;
                else if (frameMs != 0)
                    framesDue += lead / frameMs;
            } else if (largest > 0) {
                std::fill(std::begin(recentFrameIntervals), std::end(recentFrameIntervals), 0);
            }
        }
        soundSyncTimeline = pace.timeline;
        return framesDue > 0;
    }
    if (timerDriven && frameStartTime < roundToInt(frameTargetTime)) {
        intervals.processFast();
        return false;
    }
    return true;
}

void CorePlayer::advanceFrameClock()
{
    double period = std::max(framePeriod(), kMinFramePeriodMs);
    nextFrameTime += framesDue * period;
    // More than two frames off either way: lost frames are dropped, the phase is kept.
    if (frameStartTime > nextFrameTime + 2 * period || frameStartTime < nextFrameTime - 2 * period) {
        double phase = std::fmod(nextFrameTime - frameStartTime, period);
        if (phase < 0)
            phase += period;
        nextFrameTime = frameStartTime + phase;
    }
    frameTargetTime = nextFrameTime;
}

bool CorePlayer::runFrame()
{
    adaptRenderRate();
    lastFrameStartTime = frameStartTime;
    advanceFrameClock();
    if (frameContent)
        frameContent->ageCaches();
    // The trees that the collector's last pauses found abandoned go in a bounded slice, before the
    // timelines move on.
    if (qvmCore_)
        qvmCore_->displayObjects().deleteAbandonedTrees(kAbandonedTreesMillisPerFrame);
    statsFrames += framesDue;
    if (framesDue >= 2)
        statsSkips += framesDue - 1;
    while (framesDue > 0) {
        --framesDue;
        if (frameContent)
            frameContent->advanceTimelines(soundSyncTimeline, applicationInactive);
        handlerMasksDirty = false;
        if (qvmCore_ && frameContent)
            for (display::DisplayList* list : frameContent->displayLists())
                qvmCore_->dispatchFrameEvent(list, PlayerQvmCore::kEnterFrame);
        intervals.processAll();
        if (fatalError)
            return true;
        if (frameContent)
            frameContent->runFrameActions();
        if (qvmCore_ && frameContent)
            qvmCore_->executeQueued(frameContent->displayLists());
    }
    if (frameContent)
        for (display::DisplayList* list : frameContent->displayLists())
            if (StageView* view = viewOfStage(*list))
                view->frameStage3D();
    if (qvmCore_ && qvmCore_->stage())
        qvmCore_->api().sendVideoAvailability(qvmCore_->stage());
    if (frameContent)
        frameContent->dispatchVideoEvents();
    // A frame's remoting calls leave as one request of each connection.
    if (movieContent_)
        movieContent_->legacyRuntime().flushRemoting();
    processUrlRequests(false);
    return true;
}

void CorePlayer::adaptRenderRate()
{
    if (!adaptRateEnable) {
        renderSkipInterval = 0;
        return;
    }
    frameAverages[0].add(since(frameStartTime, lastFrameStartTime), kAverageCapMs);
    if (framesDue >= 2) {
        renderSkipInterval = 0;
        renderDivisor = 8;
        return;
    }
    if (frameStartTime <= nextAdaptTime)
        return;
    nextAdaptTime = frameStartTime + 500;
    int32_t interval = frameAverages[0].sum() / 8;
    int32_t target = std::max(roundToInt(framePeriod()), adaptRateMax);
    if (renderSkipInterval == 0 && interval <= adaptRateTrigger)
        return;
    int32_t render = frameAverages[2].sum() / 8;
    int32_t script = frameAverages[1].sum() & ~7;
    if (script == 0)
        script = 8;
    int32_t k = 7;
    int32_t offset = 0;
    int32_t n = 8;
    for (;;) {
        n = k + 1;
        if ((script + 8 * render + offset) / n >= adaptRateMinRender)
            break;
        int32_t next = offset - render;
        if (k < 1) {
            offset = next;
            break;
        }
        if ((script + 7 * render + offset) / 8 >= target) {
            --k;
            offset = next;
            continue;
        }
        offset = next;
        break;
    }
    int32_t total = script + 8 * render + offset;
    if (offset < 0 && 8 * interval - total > (8 * interval) / 4)
        renderSkipInterval = total / n;
    else if (n > renderDivisor)
        renderSkipInterval = n == 8 ? 0 : total / n;
    renderDivisor = int16_t(n);
}

void CorePlayer::renderIfDue()
{
    int32_t now = clockMs();
    int32_t sinceRender = since(now, lastRenderTime);
    if (sinceRender < minRenderInterval)
        return;
    if (sinceRender < renderSkipInterval) {
        ++statsSkips;
    } else {
        lastRenderTime = now;
        if (frameContent) {
            // "render" comes right before the drawing it lets script prepare.
            if (qvmCore_)
                for (display::DisplayList* list : frameContent->displayLists())
                    qvmCore_->dispatchRenderEvent(list);
            frameContent->renderViews();
        }
        frameAverages[2].add(since(clockMs(), now), kAverageCapMs);
    }
    frameAverages[1].add(since(now, frameStartTime), kAverageCapMs);
    statsAfterScript = now;
    if (fileLoggingEnabled)
        collectFrameStatistics();
}

void CorePlayer::collectFrameStatistics()
{
    int32_t now = clockMs();
    if (!statsStarted) {
        statsStarted = true;
        statsStartTime = now;
    }
    statsRenderTime += since(now, statsAfterScript);
    statsScriptTime += since(statsAfterScript, frameStartTime);
    if (since(now, statsLastHeapSample) > kHeapSampleMs) {
        if (gc::GCHeap* heap = gc::GCHeap::instance())
            statsMaxHeap = std::max(statsMaxHeap, heap->allocatedPages() * kHeapPageBytes);
        statsLastHeapSample = frameStartTime;
    }
    if (since(now, statsLastReport) > kReportIntervalMs) {
        requestFrameReport(kFrameReportReason);
        statsLastReport = frameStartTime;
    }
}

std::string CorePlayer::frameRateReportLine() const
{
    int32_t time = since(frameStartTime, statsStartTime);
    // No time measured yet gives no rate rather than an infinite one.
    double average = time > 0 ? std::floor((statsFrames * 1000.0 / time + 0.005) * 100) / 100 : 0;
    char line[2048];
    std::snprintf(line, sizeof line,
                  "ver=%d,mode=%s,vm=%d,w=%d,h=%d,expfps=%f,avgfps=%f,time=%d,frames=%d,skips=%d,heap=%d,script=%d,"
                  "render=%d,url=\"%s\"\r\n",
                  swfVersion(), "cpu", qvmCore_ ? 3 : 2, rootMovieWidth, rootMovieHeight, movieFrameRate(), average,
                  time, statsFrames, statsSkips, int32_t(statsMaxHeap / 1024), statsScriptTime, statsRenderTime,
                  rootMovieUrl.c_str());
    return line;
}

void CorePlayer::writeFrameRateReport()
{
    writeLogMessage(kLogPlayerStats, "%s", frameRateReportLine().c_str());
}

void CorePlayer::autoAdjustQuality()
{
    if (!autoQuality)
        return;
    int32_t duration = since(clockMs(), frameStartTime);
    if (duration > framePeriod() || framesDue >= 2)
        ++slowFrames;
    else if (duration < roundToInt(framePeriod() * 0.25))
        ++fastFrames;
    int32_t samples = qualitySamples++;
    if (samples >= 4 && qualityFrameCount >= 11) {
        int32_t quality = qualityLevel;
        if (qualityLevel == 2) {
            if (3 * slowFrames > samples + 1)
                quality = 0;
        } else if (3 * fastFrames > samples + 1) {
            quality = 1;
        }
        if (quality != qualityLevel) {
            qualityLevel = quality;
            qualityFrameCount = 0;
            if (frameContent)
                for (display::DisplayList* list : frameContent->displayLists())
                    recalcStageLayout(list, 2);
        }
    }
    ++qualityFrameCount;
}

bool CorePlayer::startTimer(int32_t intervalMs)
{
    intervalMs = std::max(intervalMs, 1);
    frameTimerInterval = intervalMs;
    lastRenderTime = 0;
    nextFrameTime = frameTargetTime = 0;
    if (frameTimerRunning == 0 && startPlatformFrameTimer(intervalMs, kFrameTimerLimit))
        ++frameTimerRunning;
    nextFrameTime = frameTargetTime = clockMs();
    return frameTimerRunning > 0;
}

bool CorePlayer::startMovieFrameTimer()
{
    if (!movieStarted)
        return false;
    int32_t interval = roundToInt(framePeriod() * 200);
    return startTimer(interval < 1 ? 100 : interval);
}

void CorePlayer::suspendFrames()
{
    if (frameSuspendCount++ == 0) {
        if (qvmCore_)
            qvmCore_->scriptTimeout().pause();
        stopFrameTimer();
    }
}

void CorePlayer::resumeFrames()
{
    if (frameSuspendCount <= 0 || --frameSuspendCount > 0)
        return;
    if (qvmCore_) {
        startMovieFrameTimer();
        qvmCore_->scriptTimeout().resume();
    }
}

void CorePlayer::reportSwfStart()
{
    if (swfStartReported || !startMovieFrameTimer())
        return;
    swfStartReported = true;
    int32_t now = clockMs();
    frameStartTime = now;
    nextFrameTime = frameTargetTime = now;
    lastRenderTime = now;
    lastFrameStartTime = roundToInt(nextFrameTime);
    nextAdaptTime = lastFrameStartTime + 500;
    renderDivisor = 8;
    renderSkipInterval = 0;
    framesDue = 1;
    advanceFrameClock();
    framesDue = 0;
}

std::string CorePlayer::movieFileName() const
{
    size_t slash = rootMovieUrl.rfind('/');
    if (slash == std::string::npos)
        return "Unknown";
    return rootMovieUrl.substr(slash + 1);
}

int32_t CorePlayer::scriptTimeLimitMsEffective()
{
    if (scriptTimeLimit == 0) {
        int32_t limit = scriptTimeLimitMs();
        scriptTimeLimit = limit > 60000 ? 60000 : limit > 0 ? limit : 0;
        if (scriptStuckTimeoutMs > 0)
            scriptTimeLimit = scriptStuckTimeoutMs;
    }
    return scriptTimeLimit > 0 ? scriptTimeLimit : kScriptTimeLimitMs;
}

void CorePlayer::setScriptTimeLimit(int32_t ms)
{
    scriptTimeLimit = ms > 60000 ? 60000 : ms > 0 ? ms : scriptTimeLimitMs();
    if (scriptStuckTimeoutMs > 0)
        scriptTimeLimit = scriptStuckTimeoutMs;
    if (qvmCore_)
        qvmCore_->setScriptTimeLimit(scriptTimeLimit);
}

void CorePlayer::setScriptTimeLimitFromDebugger(int32_t ms)
{
    scriptTimeLimit = ms > 0 ? ms : scriptTimeLimitMs();
    if (scriptStuckTimeoutMs > 0)
        scriptTimeLimit = scriptStuckTimeoutMs;
    if (qvmCore_)
        qvmCore_->setScriptTimeLimit(scriptTimeLimit);
}

} // namespace player
