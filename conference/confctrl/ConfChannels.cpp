/*
 * Copies the ids of two channels matched by exact name; a name not listed leaves its output
 * untouched, and the last duplicate wins.
 */
#include "ConfChannels.h"

void ReadDefaultChannels(unsigned aCount, CUpdateChannel const* aList, COrvoSID& aAll, COrvoSID& aAllUser) {
    for (unsigned i = 0; aList && i < aCount; ++i) {
        COrvoChannel const& channel = aList[i].GetChannel();
        if (channel.GetName() == "def_channel_alluser") {
            aAllUser = channel.GetChannelId();
        } else if (channel.GetName() == "def_channel_all") {
            aAll = channel.GetChannelId();
        }
    }
}
