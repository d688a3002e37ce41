#pragma once

// The native types the player API block's [native(...)] metadata names; the generated native
// tables take their creators, sizes and handlers from them.

#include "api/natives/display/ContainerNatives.h"
#include "api/natives/display/DisplayObject.h"
#include "api/natives/display/DisplayObjectClass.h"
#include "api/natives/events/EventClass.h"
#include "api/natives/events/EventDispatcherClass.h"
#include "api/natives/events/EventDispatcherObject.h"
#include "api/natives/events/EventObject.h"
#include "api/natives/events/TextEventClass.h"
#include "api/natives/events/TextEventObject.h"
#include "api/natives/storage/SharedObjectClass.h"
#include "api/natives/storage/SharedObjectObject.h"
#include "api/natives/system/NativeApplicationClass.h"
#include "api/natives/system/NativeApplicationObject.h"
#include "api/natives/system/NativeMenuClass.h"
#include "api/natives/system/NativeMenuObject.h"
#include "api/natives/system/OrvandelUtilScript.h"
#include "api/natives/system/SamplerScript.h"
#include "api/natives/system/SkellanCryptoScript.h"
#include "api/natives/system/SkellanDebuggerScript.h"
#include "api/natives/system/SkellanNetScript.h"
#include "api/natives/system/SkellanProfilerScript.h"
#include "api/natives/system/SkellanUtilScript.h"
#include "api/natives/system/SystemClass.h"
#include "api/natives/system/TraceClass.h"
