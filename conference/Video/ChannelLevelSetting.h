// The SVC bookkeeping of the video component: the level setting of one remote source channel
// (driven by the 500 ms tick through its states) and the record of one level channel.
#pragma once

#include <stdint.h>

#include "OrvoSID.h"

struct CChannelLevelSetting {
    enum { STATE_IDLE = 0, STATE_OPEN = 1, STATE_CLOSE = 2, STATE_RECONFIGURE = 3 };
    enum { STEP_ACT = 0, STEP_WAITING = 1, STEP_LEVEL_READY = 2 };

    COrvoSID levelChannelId;
    unsigned state = STATE_IDLE;
    unsigned step = STEP_ACT;
    int wantedLevel = 0;
    // -1 none asked for, 0 the source itself, else a level.
    int realLevel = -1;
    int width = 0;
    int height = 0;
    int frameRate = 0;
    uint64_t requestTime = 0;
    uint64_t sourcePacketTime = 0;
    uint64_t levelPacketTime = 0;
    bool enabled = true;
    bool gaveUp = false;
    // Whether the last subscribe of the source itself reached the session: one that did not is
    // asked again once it is old, since nothing else would ever end that wait.
    bool sourceRequestSent = false;
};

struct CLevelChannelInfo {
    COrvoSID levelChannelId;
    COrvoSID sourceChannelId;
    unsigned level = 0;
};
