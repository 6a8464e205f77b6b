/*
 * Carries IM calls from Java threads to the conference manager. Each public method first tests the
 * thread: elsewhere it binds a functor and passes it to Send, and on the main worker thread it
 * calls the manager directly. Calls with texts bind a _sync method that receives the copied
 * blocks, flattens them and calls the public method again, which now takes the direct branch.
 * Calls with plain values mostly bind themselves. The manager pointer is shared, atomic state that
 * ClearTargets sets to null.
 */
#include "JNIImClient.h"

#include <string.h>

#include "IConfManager.h"
#include "RtLog.h"
#include "RtMessageBlock.h"
#include "RtThreadManager.h"

namespace {

// What the IM actions return on the main worker thread without a manager.
int const kNoManager = -1;

// A copy of the bytes for the functor to own (the block wraps them; the functor's wrapper copies).
CRtBindMessageBlockWrapper Copy(char const* aData, size_t aLength) {
    // Stands in for a null pointer, so that the block is built on a valid address when a null text
    // is copied as zero bytes.
    static char const kEmpty[] = "";
    CRtMessageBlock block(static_cast<unsigned>(aLength), const_cast<char*>(aData ? aData : kEmpty),
                          CRtMessageBlock::WRAPS_CALLER_DATA, static_cast<unsigned>(aLength));
    return CRtBindMessageBlockWrapper(&block);
}

// The length comes from strlen, so the terminating zero is not copied; the _sync methods get a
// terminated text back through c_str().
CRtBindMessageBlockWrapper CopyText(char const* aText) {
    return Copy(aText, aText ? strlen(aText) : 0);
}

// Joins a chain of blocks into one string; a null block gives an empty one.
CRtString Flatten(CRtMessageBlock* aBlock) {
    return aBlock ? aBlock->FlattenChained() : CRtString();
}

}  // namespace

CJNIImClient::CJNIImClient(CRtThread* aMainThread, IIMClientComponent* aComponent, IConfManager* aManager)
    : CJNIBase(aMainThread), m_pImClient(aComponent), m_pConfManager(aManager) {}

// Without a manager the calls still work but reach nothing: on the main worker thread they return
// 0 or kNoManager, depending on the method.
CJNIImClient::CJNIImClient(CRtThread* aMainThread, IIMClientComponent* aComponent)
    : CJNIImClient(aMainThread, aComponent, nullptr) {}

CJNIImClient::~CJNIImClient() = default;

void CJNIImClient::ClearTargets() {
    m_pImClient = nullptr;
    m_pConfManager = nullptr;
}

int CJNIImClient::Send(char const* aOperation, Function::Functor* aFunctor) {
    RT_INFO_TRACE("<CJNIImClient::" << aOperation << "> CRtThreadManager::GetThreadSelfId():"
                                    << (unsigned long)CRtThreadManager::GetThreadSelfId());
    RT_INFO_TRACE("<CJNIImClient::" << aOperation << "> m_selfThreadID:" << (unsigned long)m_selfThreadID);
    // The 0 makes the caller wait. The value returned is the hand-off's, so a Java thread does not
    // learn what the manager answered.
    return Switch2MainThread(aFunctor, 0);
}

int CJNIImClient::GetIMOrgaztion(char const* aParentNodeId) {
    if (!IsMainThread())
        return Send("GetIMOrgaztion", Bind::bind(this, &CJNIImClient::GetIMOrgaztion_sync, CopyText(aParentNodeId)));
    // The atomic is loaded once into a local, so the null test and the call use the same pointer
    // even if ClearTargets runs in between. The other methods follow the same pattern.
    IConfManager* manager = m_pConfManager;
    return manager ? manager->GetIMOrgniztion(aParentNodeId) : 0;
}

// The flattened string must stay in a local until the call returns, because the manager is given a
// pointer into it.
int CJNIImClient::GetIMOrgaztion_sync(CRtMessageBlock* aText) {
    RT_INFO_TRACE("<CJNIImClient::GetIMOrgaztion_sync> ");
    CRtString const text = Flatten(aText);
    return GetIMOrgaztion(text.c_str());
}

int CJNIImClient::GetIMUserInfo(int aUserId) {
    if (!IsMainThread()) return Send("GetIMUserInfo", Bind::bind(this, &CJNIImClient::GetIMUserInfo, aUserId));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->GetIMUserInfo(aUserId) : 0;
}

// On the main worker thread a null aDuty goes to the manager as null, while from a Java thread it
// is copied as an empty text.
int CJNIImClient::SetIMUserInfo(int aUserId, char const* aDuty) {
    if (!IsMainThread())
        return Send("SetIMUserInfo", Bind::bind(this, &CJNIImClient::SetIMUserInfo_sync, aUserId, CopyText(aDuty)));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->SetIMUserInfo(aUserId, aDuty) : 0;
}

int CJNIImClient::SetIMUserInfo_sync(int aUserId, CRtMessageBlock* aText) {
    RT_INFO_TRACE("<CJNIImClient::SetIMUserInfo_sync> ");
    CRtString const text = Flatten(aText);
    return SetIMUserInfo(aUserId, text.c_str());
}

int CJNIImClient::Web_GetIMServerList(unsigned long aValue) {
    if (!IsMainThread())
        return Send("Web_GetIMServerList", Bind::bind(this, &CJNIImClient::Web_GetIMServerList_sync, aValue));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->Web_GetIMServerList(aValue) : 0;
}

int CJNIImClient::Web_GetIMServerList_sync(unsigned long aValue) {
    return Web_GetIMServerList(aValue);
}

// Each text gets its own block, so both are copied before the functor leaves this thread.
int CJNIImClient::LoginIM(char const* aUserName, char const* aSecondText, int aPingType) {
    if (!IsMainThread())
        return Send("LoginIM", Bind::bind(this, &CJNIImClient::LoginIM_sync, CopyText(aUserName),
                                          CopyText(aSecondText), aPingType));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->LoginIM(aUserName, aSecondText, aPingType) : kNoManager;
}

int CJNIImClient::LoginIM_sync(CRtMessageBlock* aUserName, CRtMessageBlock* aSecondText, int aPingType) {
    CRtString const name = Flatten(aUserName), second = Flatten(aSecondText);
    return LoginIM(name.c_str(), second.c_str(), aPingType);
}

int CJNIImClient::LogoffIM() {
    if (!IsMainThread()) return Send("LogoffIM", Bind::bind(this, &CJNIImClient::LogoffIM));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->LogoffIM() : kNoManager;
}

int CJNIImClient::SetPresence(int aPresence) {
    if (!IsMainThread()) return Send("SetPresence", Bind::bind(this, &CJNIImClient::SetPresence, aPresence));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->SetPresence(aPresence) : kNoManager;
}

int CJNIImClient::SendIMChat(unsigned long aUserId, char const* aData, int aLength) {
    // This test must come before the cast to size_t below, which would turn -1 into a huge length.
    // It applies on both threads.
    if (aLength < 0) return -1;
    if (!IsMainThread())
        return Send("SendIMChat", Bind::bind(this, &CJNIImClient::SendIMChat_sync, aUserId,
                                             Copy(aData, static_cast<size_t>(aLength))));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->SendIMChat(aUserId, aData, aLength) : kNoManager;
}

int CJNIImClient::SendIMChat_sync(unsigned long aUserId, CRtMessageBlock* aData) {
    CRtString const text = Flatten(aData);
    // The message's text stays out of the log.
    RT_INFO_TRACE("<CJNIImClient::SendIMChat_sync,len = " << text.size());
    // Data and size are passed on instead of c_str(), so zero bytes inside the message do not cut
    // it short. The size fits an int because it began as the int aLength.
    return SendIMChat(aUserId, text.data(), static_cast<int>(text.size()));
}

int CJNIImClient::SubscribeUserStatus() {
    if (!IsMainThread()) return Send("SubscribeUserStatus", Bind::bind(this, &CJNIImClient::SubscribeUserStatus));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->SubscribeUserStatus() : kNoManager;
}

// Like the other lookups it gives 0 without a manager, so 0 alone does not prove that a request
// was made.
int CJNIImClient::GetUserOrg() {
    if (!IsMainThread()) return Send("GetUserOrg", Bind::bind(this, &CJNIImClient::GetUserOrg));
    IConfManager* manager = m_pConfManager;
    return manager ? manager->GetUserOrg() : 0;
}
