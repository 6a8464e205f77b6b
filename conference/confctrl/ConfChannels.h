// The two default channels of a meeting, picked out of a channel update by their names.
#pragma once

#include "OrvoChannel.h"

// "def_channel_all" into aAll and "def_channel_alluser" into aAllUser; others are left alone.
void ReadDefaultChannels(unsigned aCount, CUpdateChannel const* aList, COrvoSID& aAll, COrvoSID& aAllUser);
