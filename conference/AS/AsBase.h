// CAsBase: one share in progress: its frame path (AsScreenDataMgr) and its sender thread. The three
// share kinds differ only in what BeginShare checks; CAsController makes the kind for a share mode.
#pragma once

#include "AsTypes.h"
#include "RtReferenceControl.h"

class AsScreenDataMgr;
class AsThreadDestopShare;
class CASSharer;
class CAsMgrData;

class IAsCommand {
public:
    virtual ~IAsCommand() = default;
};

class CAsBase : public IAsCommand, public CRtReferenceControlT<CRtMutexThread> {
public:
    CAsBase(SHARE_MODE aMode, CASSharer* aSink, CAsMgrData* aSourceData);
    ~CAsBase() override;
    CAsBase(CAsBase const&) = delete;
    CAsBase& operator=(CAsBase const&) = delete;

    virtual int BeginShare(int aValue);
    virtual int PauseShare();
    virtual int EndShare();
    virtual int ContinueShare();
    virtual int SetShareParam(int aFps, int aQuality);
    virtual int SetScreenInfo(int aWidth, int aHeight, int aBitsPerPixel);
    virtual int PushScreenData(unsigned char* aData, int aLength, int aEncoded, int aKeyFrame);
    virtual int PushAudioData(unsigned char* aPcm, int aLength, int aUnused);

    AsScreenDataMgr* GetScreenDataMgr() { return m_screenDataMgr; }
    AsThreadDestopShare* GetThread() { return m_AsThread; }

    // Rows rounded up to whole 4-byte words.
    static unsigned ImageSize(int aWidth, int aHeight, int aBitsPerPixel);

protected:
    // Whether the kind may start; logs its own check when not.
    virtual bool CanBegin() = 0;
    virtual char const* Name() const = 0;

    CASSharer* m_pSink;
    AsScreenDataMgr* m_screenDataMgr;
    CAsMgrData* m_pSourceData;

private:
    AsThreadDestopShare* m_AsThread;
};

class CAsAppShare : public CAsBase {
public:
    using CAsBase::CAsBase;

protected:
    bool CanBegin() override;
    char const* Name() const override { return "CAsAppShare"; }
};

class AsConfAppShare : public CAsBase {
public:
    using CAsBase::CAsBase;

protected:
    bool CanBegin() override;
    char const* Name() const override { return "AsConfAppShare"; }
};

class CAsDestopShare : public CAsBase {
public:
    using CAsBase::CAsBase;
    int Initialize() { return 0; }

protected:
    bool CanBegin() override { return true; }
    char const* Name() const override { return "CAsDestopShare"; }
};

class CAsController {
public:
    static CAsController* Instance();
    // 0 and the new kind, or 10001 for a mode without one.
    int CreateAsInstance(SHARE_MODE aMode, CAsBase*& aOut, CASSharer* aSink, CAsMgrData* aSourceData);
};
