// CJNIAS: the desktop-sharing call wrapper. Control calls and screen frames or sharing sound are
// posted to the main worker thread (frames and sound as copies, in call order); the three
// annotation calls are sent and waited for, the annotation staying the caller's until they return.
#pragma once

#include "IAS.h"
#include "JNIComponentWrapper.h"

class CRtMessageBlock;

class CJNIAS : public CJNIComponentWrapperT<IAS> {
public:
    using CJNIComponentWrapperT::CJNIComponentWrapperT;

    int SubscribeWithMode(int aMode);
    // Share parameters (fps, quality, 0), then a desktop share.
    int StartDesktopShare(int aFps, int aQuality);
    int StopDesktopShare();
    int SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel);
    void SendScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength,
                        bool aEncoded, bool aKeyFrame);
    void SendAudioData(unsigned char* aPcm, int aLength, int aValue);
    int SendAnnotationDataNew(void* aAnnotation);
    int SendAnnotationDataDel(unsigned long aUserId, unsigned long aObjectId);
    int SendAnnotationDataCls();

private:
    int StartShare_Sync(int aFps, int aQuality);
    void SendScreenData_Sync(int aWidth, int aHeight, int aBitsPerPixel, CRtMessageBlock* aData, int aLength,
                             bool aEncoded, bool aKeyFrame);
    void SendAudioData_Sync(CRtMessageBlock* aPcm, int aLength, int aValue);
    // The component's operation at once on the main worker thread, else posted (aPost 1) or sent
    // (0) there; 0 without a component.
    template <class Call>
    int CallOrHandOff(char const* aOperation, int aPost, Call aCall);
};
