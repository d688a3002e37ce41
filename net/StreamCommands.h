#pragma once

#include <cstdint>

namespace net {

// The command ids of the script NetStream class's native, which the stream engines dispatch.
enum StreamCommand : int32_t {
    kClose = 0,
    kAttachAudio = 1,
    kAttachVideo = 2,
    kSend = 3,
    kSetBufferTime = 4,
    kGetCheckPolicyFile = 5,
    kSetCheckPolicyFile = 6,
    kOnResult = 201,
    kCall = 202,
    kGetTime = 300,
    kGetCurrentFps = 301,
    kGetBufferTime = 302,
    kGetBufferLength = 303,
    kGetLiveDelay = 304,
    kGetBytesLoaded = 305,
    kGetBytesTotal = 306,
    kGetTotalFrames = 307,
    kGetVideoCodecId = 311,
    kGetAudioCodecId = 313,
    kGetFarId = 340,
    kGetNearNonce = 341,
    kGetFarNonce = 342,
    kGetInfo = 343,
    kAttach = 345,
    kGetMaxPauseBufferTime = 400,
    kSetMaxPauseBufferTime = 401,
    kGetBufferTimeMax = 410,
    kSetBufferTimeMax = 411,
    kGetBackBufferTime = 450,
    kSetBackBufferTime = 451,
    kGetBackBufferLength = 452,
    kStep = 453,
    kGetInBufferSeek = 454,
    kSetInBufferSeek = 455,
};

} // namespace net
