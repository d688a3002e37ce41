#pragma once

// The members of the tweening classes that more than one bodies file reads or calls.

#include "game/lib/tween/TweenScript.h"

namespace game::tween {

// TweenCore
inline TweenMember delay {"_delay"};
inline TweenMember hasUpdate {"_hasUpdate"};
inline TweenMember rawPrevTime {"_rawPrevTime"};
inline TweenMember pauseTime {"_pauseTime"};
inline TweenMember vars {"vars"};
inline TweenMember active {"active"};
inline TweenMember gc {"gc"};
inline TweenMember initted {"initted"};
inline TweenMember timeline {"timeline"};
inline TweenMember startTime {"cachedStartTime"};
inline TweenMember time {"cachedTime"};
inline TweenMember totalTime {"cachedTotalTime"};
inline TweenMember duration {"cachedDuration"};
inline TweenMember totalDuration {"cachedTotalDuration"};
inline TweenMember timeScale {"cachedTimeScale"};
inline TweenMember reversed {"cachedReversed"};
inline TweenMember nextNode {"nextNode"};
inline TweenMember prevNode {"prevNode"};
inline TweenMember cacheIsDirty {"cacheIsDirty"};
inline TweenMember paused {"cachedPaused"};
inline TweenMember data {"data"};
inline TweenMember classInitted {"_classInitted"};
inline TweenMember renderTime {"renderTime"};
inline TweenMember complete {"complete"};
inline TweenMember invalidate {"invalidate"};
inline TweenMember setEnabled {"setEnabled"};
inline TweenMember setDirtyCache {"setDirtyCache"};
inline TweenMember setTotalTime {"setTotalTime"};
// SimpleTimeline
inline TweenMember firstChild {"_firstChild"};
inline TweenMember lastChild {"_lastChild"};
inline TweenMember autoRemoveChildren {"autoRemoveChildren"};
inline TweenMember addChild {"addChild"};
inline TweenMember removeChild {"remove"};
// PropTween
inline TweenMember ptTarget {"target"};
inline TweenMember ptProperty {"property"};
inline TweenMember ptStart {"start"};
inline TweenMember ptChange {"change"};
inline TweenMember ptName {"name"};
inline TweenMember ptPriority {"priority"};
inline TweenMember ptIsPlugin {"isPlugin"};
inline TweenMember ptNext {"nextNode"};
inline TweenMember ptPrev {"prevNode"};
// QuickTween
inline TweenMember target {"target"};
inline TweenMember propTweenLookup {"propTweenLookup"};
inline TweenMember ratio {"ratio"};
inline TweenMember firstPropTween {"cachedPT1"};
inline TweenMember ease {"_ease"};
inline TweenMember overwrite {"_overwrite"};
inline TweenMember overwrittenProps {"_overwrittenProps"};
inline TweenMember hasPlugins {"_hasPlugins"};
inline TweenMember notifyPluginsOfEnabled {"_notifyPluginsOfEnabled"};
inline TweenMember init {"init"};
inline TweenMember killVars {"killVars"};
// QuickTween statics
inline TweenMember plugins {"plugins"};
inline TweenMember fastEaseLookup {"fastEaseLookup"};
inline TweenMember onPluginEvent {"onPluginEvent"};
inline TweenMember killDelayedCallsTo {"killDelayedCallsTo"};
inline TweenMember defaultEase {"defaultEase"};
inline TweenMember overwriteManager {"overwriteManager"};
inline TweenMember rootFrame {"rootFrame"};
inline TweenMember rootTimeline {"rootTimeline"};
inline TweenMember rootFramesTimeline {"rootFramesTimeline"};
inline TweenMember masterList {"masterList"};
inline TweenMember shape {"_shape"};
inline TweenMember reservedProps {"_reservedProps"};
// TweenPlugin
inline TweenMember plPropName {"propName"};
inline TweenMember plOverwriteProps {"overwriteProps"};
inline TweenMember plRound {"round"};
inline TweenMember plPriority {"priority"};
inline TweenMember plActiveDisable {"activeDisable"};
inline TweenMember plTweens {"_tweens"};
inline TweenMember plChangeFactor {"_changeFactor"};
inline TweenMember plOnInitTween {"onInitTween"};
inline TweenMember plKillProps {"killProps"};
inline TweenMember plAddTween {"addTween"};
inline TweenMember plUpdateTweens {"updateTweens"};

// The common start of every tween's `complete`: without skipRender the tween renders its end
// (which completes it again); else it leaves play. True when its completion callbacks are due.
bool endRun(TweenScript& s, vm::VMObject* self, bool skipRender, bool suppressEvents);
// The tween's ease function at a time of a cycle of the given length.
double easeAt(TweenScript& s, vm::VMObject* self, double time, double duration);
// Every property record of the tween set to its value at the ratio.
void writeProperties(TweenScript& s, vm::VMObject* self, double ratio);

} // namespace game::tween
