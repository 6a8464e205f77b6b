/*
 * Carries chat calls from any thread to the chat component on the main worker thread. A caller
 * already there reaches the component directly and gets its result; any other caller gets only the
 * hand-off's result, and the component runs later. The component pointer is read again when the
 * posted call runs, so a call still queued when the targets are cleared does nothing.
 */
#include "JNIChat.h"

#include "JniBlockCopy.h"
#include "RtMessageBlock.h"

int CJNIChat::SendData(unsigned int aDestUserId, char const* aFirst, int aFirstLength, char const* aSecond,
                       int aSecondLength, bool aIsPublic) {
    if (IsMainThread()) {
        IChat* component = m_pComponent;
        return component ? component->SendData(aDestUserId, aFirst, aFirstLength, aSecond, aSecondLength, aIsPublic)
                         : 0;
    }
    // The copies are made while binding, since the caller's buffers need not outlive this return.
    return HandOff("CJNIChat::SendData",
                   Bind::bind(this, &CJNIChat::SendData_Sync, aDestUserId, JniCarryBytes(aFirst, aFirstLength),
                              JniCarryBytes(aSecond, aSecondLength), aIsPublic),
                   1);
}

void CJNIChat::SendData_Sync(unsigned int aDestUserId, CRtMessageBlock* aFirst, CRtMessageBlock* aSecond,
                             bool aIsPublic) {
    IChat* component = m_pComponent;
    if (!component) return;
    CRtString first = JniFlatten(aFirst);
    CRtString second = JniFlatten(aSecond);
    component->SendData(aDestUserId, first.data(), static_cast<int>(first.size()), second.data(),
                        static_cast<int>(second.size()), aIsPublic);
}

int CJNIChat::SendChatPermission(int aPermission) {
    if (IsMainThread()) {
        IChat* component = m_pComponent;
        return component ? component->SendChatPermission(aPermission) : 0;
    }
    // With no text to copy, the method posts itself and takes the direct branch on its second run.
    return HandOff("CJNIChat::SendChatPermission", Bind::bind(this, &CJNIChat::SendChatPermission, aPermission), 1);
}
