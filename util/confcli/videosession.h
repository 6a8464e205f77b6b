// CConfVideoSession: the video session. Its frames (data flags 6 to 10) leave through one send buffer
// per destination, which keeps them while the command connection is blocked and drops stale frames;
// it follows the RTP sequence of every channel both ways and reports the gaps of received video.
#pragma once

#include <map>

#include "confsession.h"
#include "videobuffer.h"

class CConfVideoSession : public CConfSession {
public:
    // The session option of the buffers' drop switch, and the channel type of a video channel.
    enum : unsigned { SESSION_OPTION_VIDEO_DROP = 4361, CHANNEL_TYPE_VIDEO = 5 };
    // A sequence step this far forward or more is an older package arriving late.
    enum : unsigned { SEQUENCE_HALF = 32768 };

    CConfVideoSession(CConference& aConference, CSessionKey const& aKey);
    ~CConfVideoSession() override;

    int SetOption(unsigned aOptType, void* aValue) override;
    int UpdateVideo(COrvoSID const& aDest, unsigned aParam) override;
    int SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                      unsigned char* aData) override;
    void OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority, unsigned aDataFlag,
                       unsigned aLength, unsigned char* aData, unsigned aLost) override;
    void OnUpdateVideo(unsigned aParam) override;
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) override;
    void SessClearData() override;

    CVideoBufferMgt& GetBuffers() { return m_buffers; }

private:
    static bool IsVideoFlag(unsigned aDataFlag) {
        return aDataFlag >= MEDIA_FLAG_VIDEO_P0 && aDataFlag <= MEDIA_FLAG_VIDEO_LAST;
    }
    // The gap from the channel's last package to this one (1 when it follows, starts the channel,
    // restarts from zero or is older), logged when it is not 1; the package becomes the channel's last.
    void DumpVideoPackage(CVideoPackage const* aPackage, COrvoSID const& aChannelId, bool aIsSend, unsigned& aLost);

    std::map<COrvoSID, CVideoPackage> m_lastPackages;
    CVideoBufferMgt m_buffers;
};
