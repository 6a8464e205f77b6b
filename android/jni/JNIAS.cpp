/*
 * Passes desktop-sharing calls to the IAS component on the main worker thread. A call made on that
 * thread runs at once, and one from elsewhere is wrapped and handed over, mostly through
 * CallOrHandOff. Frames and sound are carried as message blocks, which the methods ending in _Sync
 * flatten again on the other side. The component pointer is read when a call runs and not when it
 * is queued, so a call that finds the component gone does nothing.
 */
#include "JNIAS.h"

#include "JniBlockCopy.h"
#include "RtLog.h"

namespace {

// True tells the caller to stop. Null data and lengths below 1 end here, before anything is copied
// or queued.
bool Refused(char const* aOperation, unsigned char const* aData, int aLength) {
    if (aData && aLength > 0) return false;
    RT_ERROR_TRACE("<" << aOperation << "> pData=" << (void const*)aData << " nDataLength=" << aLength);
    return true;
}

}  // namespace

template <class Call>
int CJNIAS::CallOrHandOff(char const* aOperation, int aPost, Call aCall) {
    // The pointer is loaded once into a local, so the null test and the call see the same
    // component. aCall is captured by value because a posted call runs after this function has
    // returned.
    auto run = [this, aCall]() mutable {
        IAS* component = m_pComponent;
        return component ? aCall(*component) : 0;
    };
    if (IsMainThread()) return run();
    // A posted call loses the component's result, and the caller gets only that of the posting.
    // The send below waits and returns the component's own.
    if (aPost) return PostCall(aOperation, [run]() mutable { run(); });
    return SendCall(aOperation, run);
}

int CJNIAS::SubscribeWithMode(int aMode) {
    return CallOrHandOff("CJNIAS::SubscribeWithMode", 1, [aMode](IAS& aAs) { return aAs.SubscribeWithMode(aMode); });
}

int CJNIAS::StartDesktopShare(int aFps, int aQuality) {
    if (IsMainThread()) return StartShare_Sync(aFps, aQuality);
    // Setting the parameters and starting the share are bound as one call, so no other queued call
    // can come between them.
    return HandOff("CJNIAS::StartDesktopShare", Bind::bind(this, &CJNIAS::StartShare_Sync, aFps, aQuality), 1);
}

int CJNIAS::StartShare_Sync(int aFps, int aQuality) {
    IAS* component = m_pComponent;
    if (!component) return 0;
    // The parameters go first, so that the share starts with them.
    component->SetShareParam(aFps, aQuality, 0);
    return component->StartDesktopShare(SHARE_MODE_DESKTOP);
}

int CJNIAS::StopDesktopShare() {
    return CallOrHandOff("CJNIAS::StopDesktopShare", 1, [](IAS& aAs) { return aAs.StopDesktopShare(); });
}

int CJNIAS::SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel) {
    return CallOrHandOff("CJNIAS::SetScreenInfo", 1, [=](IAS& aAs) {
        return aAs.SetScreenInfo(aWidth, aHeight, aBitsPerPixel);
    });
}

void CJNIAS::SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength,
                            bool aEncoded, bool aKeyFrame) {
    if (Refused("CJNIAS::SendScreenData", aData, aLength)) return;
    // On this thread the component is done with the caller's buffer before the method returns, so
    // no copy is needed.
    if (IsMainThread()) {
        if (IAS* component = m_pComponent)
            component->SendScreenData(aWidth, aHeight, aBitsPerPixel, aData, aLength, aEncoded, aKeyFrame);
        return;
    }
    HandOff("CJNIAS::SendScreenData",
            Bind::bind(this, &CJNIAS::SendScreenData_Sync, aWidth, aHeight, aBitsPerPixel, JniCarryBytes(aData, aLength),
                       aLength, aEncoded, aKeyFrame),
            1);
}

void CJNIAS::SendScreenData_Sync(int aWidth, int aHeight, int aBitsPerPixel, CRtMessageBlock* aData, int aLength,
                                 bool aEncoded, bool aKeyFrame) {
    IAS* component = m_pComponent;
    // Flattened before the component is tested, so JniFlatten receives the block whether or not a
    // component is left.
    CRtString data = JniFlatten(aData);
    // The component is told aLength bytes, so a block that carried fewer must not get through, or
    // it would read past the end of data.
    if (component && data.size() == static_cast<size_t>(aLength))
        component->SendScreenData(aWidth, aHeight, aBitsPerPixel, reinterpret_cast<unsigned char*>(&data[0]),
                                  aLength, aEncoded, aKeyFrame);
}

void CJNIAS::SendAudioData(unsigned char* aPcm, int aLength, int aValue) {
    if (Refused("CJNIAS::SendAudioData", aPcm, aLength)) return;
    if (IsMainThread()) {
        if (IAS* component = m_pComponent) component->SendAudioData(aPcm, aLength, aValue);
        return;
    }
    HandOff("CJNIAS::SendAudioData",
            Bind::bind(this, &CJNIAS::SendAudioData_Sync, JniCarryBytes(aPcm, aLength), aLength, aValue), 1);
}

void CJNIAS::SendAudioData_Sync(CRtMessageBlock* aPcm, int aLength, int aValue) {
    IAS* component = m_pComponent;
    CRtString pcm = JniFlatten(aPcm);
    // Refused lets no length below 1 pass, so an equal size also means that pcm has a first byte
    // to point at.
    if (component && pcm.size() == static_cast<size_t>(aLength))
        component->SendAudioData(reinterpret_cast<unsigned char*>(&pcm[0]), aLength, aValue);
}

int CJNIAS::SendAnnotationDataNew(void* aAnnotation) {
    RT_INFO_TRACE("CJNIAS::SendAnnotationDataNew");
    // The lambda holds only the pointer. With 1 in place of 0 the call would be queued and could
    // run after the caller had released the annotation.
    return CallOrHandOff("CJNIAS::SendAnnotationDataNew", 0,
                         [aAnnotation](IAS& aAs) { return aAs.SendAnnotationDataNew(aAnnotation); });
}

int CJNIAS::SendAnnotationDataDel(unsigned long aUserId, unsigned long aObjectId) {
    RT_INFO_TRACE("CJNIAS::SendAnnotationDataDel");
    return CallOrHandOff("CJNIAS::SendAnnotationDataDel", 0,
                         [=](IAS& aAs) { return aAs.SendAnnotationDataDel(aUserId, aObjectId); });
}

int CJNIAS::SendAnnotationDataCls() {
    RT_INFO_TRACE("CJNIAS::SendAnnotationDataCls");
    return CallOrHandOff("CJNIAS::SendAnnotationDataCls", 0, [](IAS& aAs) { return aAs.SendAnnotationDataCls(); });
}
