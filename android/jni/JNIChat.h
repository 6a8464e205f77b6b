// CJNIChat: the chat call wrapper. From a Java thread a message is posted to the main worker
// thread with copies of its two texts (the native returns at once); on the main worker thread the
// component is called at once with the caller's bytes.
#pragma once

#include "IChat.h"
#include "JNIComponentWrapper.h"

class CRtMessageBlock;

class CJNIChat : public IChat, public CJNIComponentWrapperT<IChat> {
public:
    using CJNIComponentWrapperT::CJNIComponentWrapperT;

    // The component's result on the main worker thread (0 without one), else the hand-off's.
    int SendData(unsigned int aDestUserId, char const* aFirst, int aFirstLength, char const* aSecond,
                 int aSecondLength, bool aIsPublic) override;
    int SendChatPermission(int aPermission) override;
    // On the main worker thread: the carried copies, flattened.
    virtual void SendData_Sync(unsigned int aDestUserId, CRtMessageBlock* aFirst, CRtMessageBlock* aSecond,
                               bool aIsPublic);
};
