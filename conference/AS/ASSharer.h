// CASSharer: the sending half of desktop sharing: announces the share, makes its share kind and
// passes the application's screen description, frames and sound to it.
#pragma once

#include <vector>

#include "IAS.h"

// Declared only, as the header needs no more than pointers; the destructor is in the .cpp file
// because deleting m_pKind needs the complete class.
class CAsBase;
class CAsMgrData;

class CASSharer : public IASSharer {
public:
    enum SharerState { STATE_CREATED = 20, STATE_PAUSED = 22, STATE_SHARING = 23, STATE_STOPPED = 41 };
    // In force until SetShareParam replaces them.
    enum { DEFAULT_FPS = 10, DEFAULT_QUALITY = 30, DEFAULT_THIRD = 1 };

    CASSharer();
    ~CASSharer() override;
    CASSharer(CASSharer const&) = delete;
    CASSharer& operator=(CASSharer const&) = delete;

    // Not owned. Set it before StartShareDeskTop, which hands it to the new kind; without it no
    // start or stop is announced.
    void SetDataSource(CAsMgrData* aSourceData) { m_pSourceData = aSourceData; }
    void SetShareSink(IASSharerSink* aSink) { m_pShareSink = aSink; }
    void SetH323UserInside(bool aInside) { m_bH323 = aInside; }

    virtual int StartShareDeskTop(SHARE_MODE aMode);
    virtual int PauseShareDeskTop();
    virtual int StopShareDeskTop();
    virtual int ContinueShareDestop();
    virtual int SetShareParam(int aFps, int aQuality, int aThird);

    int SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel);
    int PushScreenData(int aWidth, int aHeight, int aBitsPerPixel, unsigned char* aData, int aLength, bool aEncoded,
                       bool aKeyFrame);
    int PushAudioData(unsigned char* aPcm, int aLength, int aUnused);
    void SetProcessID(WndHandle_Type aType, unsigned int const* aIds, int aCount);

    int GetState() const { return m_nState; }
    // Zero until SetScreenInfo or a sized frame sets it, and again after a stop.
    int GetWidth() const { return m_nWidth; }
    int GetHeight() const { return m_nHeight; }
    // Null before the first start. The next start deletes the object, so do not keep the pointer
    // across one.
    CAsBase* GetKind() { return m_pKind; }
    std::vector<unsigned> const& GetProcessIds() const { return m_processIds; }
    // -1 means that no single process is chosen.
    int GetProcessId() const { return m_nProcessId; }

private:
    CAsMgrData* m_pSourceData;
    IASSharerSink* m_pShareSink;
    int m_nState;
    int m_nWidth;
    int m_nHeight;
    int m_nFps;
    int m_nQuality;
    int m_nThird;
    SHARE_MODE m_mode;
    int m_nProcessId;
    std::vector<unsigned> m_processIds;
    // Owned; replaced by each start and deleted with the sharer.
    CAsBase* m_pKind;
    bool m_bH323;
};
