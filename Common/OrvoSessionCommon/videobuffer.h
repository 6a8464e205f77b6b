// Send-side media buffers: each package is one encoded session application-data message (209) of a
// video, media-play or application-sharing frame; a drop buffer holds a stream's packages while the
// command connection is blocked, knows where frames start and end and which are key frames, and drops
// stale frames by its rules so that delay does not build up. Used by the media sessions on the
// conference's thread only: nothing here is locked.
#pragma once

#include <list>
#include <unordered_map>

#include "OrvoSID.h"
#include "OrvoSvrPduBase.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// Data flags of the media frames (key frames: video 7 and 8, SI frames 8; media play 11; sharing 13).
enum {
    MEDIA_FLAG_VIDEO_P0 = 6,
    MEDIA_FLAG_VIDEO_I = 7,
    MEDIA_FLAG_VIDEO_SI = 8,
    MEDIA_FLAG_VIDEO_P1 = 9,
    MEDIA_FLAG_VIDEO_LAST = 10,
    MEDIA_FLAG_MP_I = 11,
    MEDIA_FLAG_MP_P = 12,
    MEDIA_FLAG_AS_I = 13,
    MEDIA_FLAG_AS_P = 14,
};

// One queued package: it owns a duplicate of the encoded message.
class CDataPackage {
public:
    // The encoded header of an empty 209 message: type, destination, source, id, priority.
    enum : unsigned { APP_DATA_HEADER = 32 };

    CDataPackage();
    CDataPackage(CDataPackage const& aOther);
    CDataPackage& operator=(CDataPackage const& aOther);
    virtual ~CDataPackage();

    virtual bool IsTheLastPackage() const { return true; }
    virtual bool IsTheFirstPackage() const { return true; }
    virtual bool IsIFrame() const { return true; }
    virtual unsigned short GetFrameCount() const { return 1; }
    virtual CRtString DumpInfo(bool aFull) const;

    // Owned by the package; null when the copy could not be made.
    CRtMessageBlock* GetBlock() const { return m_pBlock; }
    DATA_Priority GetPriority() const { return m_priority; }
    unsigned GetDataFlag() const { return m_dataFlag; }
    unsigned short GetSequence() const { return m_sequence; }

protected:
    // Takes a duplicate of aEncoded; false when it could not be made.
    bool Init(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock const& aEncoded);
    // aCount bytes at aOffset of the encoded message, or a warning line naming aWhere and false.
    bool ReadField(char const* aWhere, unsigned aOffset, void* aOut, unsigned aCount) const;

    CRtMessageBlock* m_pBlock;
    DATA_Priority m_priority;
    unsigned m_dataFlag;
    unsigned short m_sequence;
};

// A package of a video frame: one audio/video control byte, then the RTP packet.
class CVideoPackage : public CDataPackage {
public:
    enum : unsigned { MIN_LENGTH = APP_DATA_HEADER + 9 };

    // Null (after the failed check or a warning) when the message is too short to carry the fields.
    static CVideoPackage* CreatePackage(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded);

    CVideoPackage();

    bool IsTheLastPackage() const override { return m_marker; }
    bool IsTheFirstPackage() const override { return m_prevTimestamp != m_timestamp || m_prevTimestamp == 0; }
    bool IsIFrame() const override { return m_dataFlag == MEDIA_FLAG_VIDEO_I || m_dataFlag == MEDIA_FLAG_VIDEO_SI; }
    unsigned short GetFrameCount() const override { return m_frameCount; }
    CRtString DumpInfo(bool aFull) const override;

    unsigned GetTimestamp() const { return m_timestamp; }
    void SetPrevTimestamp(unsigned aTimestamp) { m_prevTimestamp = aTimestamp; }
    void SetFrameCount(unsigned short aCount) { m_frameCount = aCount; }

private:
    unsigned m_timestamp;
    unsigned m_prevTimestamp;
    unsigned short m_frameCount;
    bool m_marker;
};

// A package of an application-sharing frame: byte 8 of the payload counts the frame's packages, byte 9
// is this package's index.
class CASPackage : public CDataPackage {
public:
    enum : unsigned { MIN_LENGTH = APP_DATA_HEADER + 10 };

    static CASPackage* CreatePackage(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded);

    CASPackage();

    bool IsTheLastPackage() const override { return m_count == m_index + 1; }
    bool IsTheFirstPackage() const override { return m_index == 0; }
    bool IsIFrame() const override { return m_dataFlag == MEDIA_FLAG_AS_I; }
    unsigned short GetFrameCount() const override { return m_count; }

private:
    unsigned char m_count;
    unsigned char m_index;
};

// A package of a media-play frame: sequence id, index and last-package mark (u32 each, little-endian,
// at payload offsets 8, 24 and 28).
class CMPPackage : public CDataPackage {
public:
    enum : unsigned { MIN_LENGTH = APP_DATA_HEADER + 32 };

    static CMPPackage* CreatePackage(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded);

    CMPPackage();

    bool IsTheLastPackage() const override { return m_mark != 0; }
    bool IsTheFirstPackage() const override { return m_index == 0; }
    bool IsIFrame() const override { return m_dataFlag == MEDIA_FLAG_MP_I; }
    unsigned short GetFrameCount() const override { return static_cast<unsigned short>(m_index + 1); }
    CRtString DumpInfo(bool aFull) const override;

private:
    unsigned m_sequenceId;
    unsigned m_index;
    unsigned m_mark;
};

// The packages of one stream in send order, with the counts of complete frames and key frames.
class CDropBuffer {
public:
    typedef std::list<CDataPackage*> PackageList;

    CDropBuffer();
    virtual ~CDropBuffer();

    CDropBuffer(CDropBuffer const&) = delete;
    CDropBuffer& operator=(CDropBuffer const&) = delete;

    // Takes the package; one refused by a rule is freed at once.
    virtual void Push(CDataPackage* aPackage);
    // Removes and frees the head, which aPackage must be; anything else changes nothing.
    virtual void Erase(CDataPackage* aPackage);
    virtual void Clear();
    // The head, still owned here, or null.
    virtual CDataPackage* Get();
    virtual CRtString DumpInfo();

    unsigned short GetFrameCount() const { return m_frameCount; }
    unsigned short GetIFrameCount() const { return m_iFrameCount; }
    bool IsWaitingForI() const { return m_waitForI; }
    PackageList const& GetPackages() const { return m_buffPackages; }

protected:
    // Counts a package that ends a frame and appends it.
    void CountAndAppend(CDataPackage* aPackage);
    // The counts of a removed package that ends a frame; false when a count was already 0, after which
    // the whole buffer has been cleared.
    bool Erase_FrameCount(CDataPackage* aPackage);
    // The wait for a key frame's first package; false when aPackage was refused (and freed).
    bool AcceptAfterWait(CDataPackage* aPackage, char const* aWhere);
    // Walks forward from aFrom until aStop(package) holds or the list ends, removing and freeing every
    // package aDrop(package) selects; false when a count inconsistency cleared the buffer.
    template <class StopT, class DropT>
    bool DropForward(PackageList::iterator aFrom, StopT aStop, DropT aDrop);
    // The first package that starts a frame (end when none).
    PackageList::iterator FirstFrameStart();
    // Every package from the first frame start on, until a frame start while the frame count is at most
    // aKeep (the end otherwise).
    void DropFramesFromFirstStart(unsigned aKeep);
    // Drops the frames aRemovable selects that come before the newest complete key frame, never a frame
    // whose sending has begun, until at most aKeep frames remain.
    template <class RemovableT>
    void DropBeforeNewestKey(unsigned aKeep, RemovableT aRemovable);
    // Every package from the first frame start on, until a key frame starts while at most aKeep key
    // frames are counted.
    void DropUntilKeyFrame(unsigned aKeep);
    CRtString SequenceRange() const;
    // The congestion frame count of a congested buffer at a frame end: restarts while the buffer holds
    // more than aShortFrames frames or more than one key frame.
    unsigned NextCongestionCount(unsigned aCount, unsigned aShortFrames) const;

    PackageList m_buffPackages;
    unsigned short m_frameCount;
    unsigned short m_iFrameCount;
    bool m_waitForI;
};

class CVideoBufferMgt;

// A video stream's buffer: waits for a key frame, checks frame order, and under its drop flag drops
// P frames first and whole frames when congested.
class CVideoBuffer : public CDropBuffer {
public:
    enum { CONGEST_FRAMES = 30, CONGESTED_FULL_FRAMES = 12, CONGESTED_KEEP = 8, SHORT_FRAMES = 3, CALM_FRAMES = 10 };

    explicit CVideoBuffer(CVideoBufferMgt& aOwner);
    ~CVideoBuffer() override;

    void Push(CDataPackage* aPackage) override;
    void Clear() override;
    CRtString DumpInfo() override;

    bool IsCongested() const { return m_congestion; }
    bool IsDropping() const { return m_drop; }

private:
    void ResetVideo();
    // The SI-frame rule and the congestion discard; false when the package was freed.
    bool PassDropRules(CVideoPackage* aPackage);
    void CheckDrop();
    void DropAllP0P1Frame();
    void DropAllFrame(unsigned aKeep);

    CVideoBufferMgt& m_owner;
    unsigned m_prevTimestamp;
    unsigned short m_countOneFrame;
    bool m_congestion;
    unsigned m_congestionFrameCount;
    bool m_drop;
    unsigned m_siPackageCount;
    bool m_nextIsFirst;
};

// The application-sharing buffer: a new key frame replaces every complete frame still waiting.
class CASBuffer : public CDropBuffer {
public:
    CASBuffer();
    ~CASBuffer() override;

    void Push(CDataPackage* aPackage) override;
};

// The media-play buffer: drops P frames after 20 frames, and all but the newest key frame when
// congested with more than 3 key frames.
class CMPBuffer : public CDropBuffer {
public:
    enum { CONGEST_FRAMES = 20, CONGESTED_KEYS = 3, SHORT_FRAMES = 3, CALM_FRAMES = 10, KEEP_FRAMES = 11 };

    CMPBuffer();
    ~CMPBuffer() override;

    void Push(CDataPackage* aPackage) override;
    void Clear() override;

    bool IsCongested() const { return m_congestion; }

private:
    void CheckDrop();

    bool m_congestion;
    unsigned m_congestionFrameCount;
};

// The video buffers of a session by destination, with the drop switch they start with.
class CVideoBufferMgt {
public:
    CVideoBufferMgt();
    ~CVideoBufferMgt();

    CVideoBufferMgt(CVideoBufferMgt const&) = delete;
    CVideoBufferMgt& operator=(CVideoBufferMgt const&) = delete;

    // Created on first use; null after the failed check when out of memory.
    CVideoBuffer* GetBuffer(COrvoSID const& aId);
    void DeleteBuffer(COrvoSID const& aId);
    void ClearBuffers();
    CRtString DumpInfo();

    bool GetDropSwitch() const { return m_dropSwitch; }
    void SetDropSwitch(bool aOn) { m_dropSwitch = aOn; }
    size_t GetBufferCount() const { return m_buffers.size(); }

private:
    std::unordered_map<COrvoSID, CVideoBuffer*> m_buffers;
    bool m_dropSwitch;
};
