// JniChatSink: the chat component's events to the Java ChatCallback, on the main worker thread
// where they are raised; received texts are UTF-16LE bytes made Java strings unit by unit.
#pragma once

#include "IChat.h"
#include "JniSinkBase.h"

class JniChatSink : public IChatSink, public CJniSinkBase {
public:
    void OnChannelReady() override;
    void OnReceiveData(unsigned int aSenderId, char const* aFirst, int aFirstLength, char const* aSecond,
                       int aSecondLength, bool aIsPublic) override;
    // Not passed to Java.
    void OnReceivePermission(int) override {}
};
