/*
 * Wraps outgoing data into video packages, queues them per destination and drains the queue at
 * once; on the way in, it measures how far a channel's sequence has moved before handing the data
 * to the base session. Both directions meet in DumpVideoPackage, which compares a package with the
 * last one kept for that channel and then replaces it. Deleting a channel and SessClearData drop
 * buffers and last packages together, so a reused channel ID starts afresh.
 */
#include "videosession.h"

#include <memory>

#include "OrvoSvrSessionPdu.h"
#include "RtDebug.h"
#include "RtLog.h"
#include "conference.h"

// The factory given to MakeMediaFrame for video. It returns the base pointer, but the object
// behind it is a CVideoPackage, which is what makes the static_cast in SessSenddData valid.
static CDataPackage* MakeVideoPackage(DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock& aEncoded) {
    return CVideoPackage::CreatePackage(aPriority, aDataFlag, aEncoded);
}

CConfVideoSession::CConfVideoSession(CConference& aConference, CSessionKey const& aKey)
    : CConfSession(aConference, aKey) {
    RT_INFO_TRACE_THIS("CConfVideoSession::CConfVideoSession, ");
}

CConfVideoSession::~CConfVideoSession() {
    RT_INFO_TRACE_THIS("CConfVideoSession::~CConfVideoSession, ");
}

// The base class gets the option first; the drop switch is handled here when the base answers
// RT_ERROR_NOT_IMPLEMENTED. aValue must point to an int: 0 turns the switch off, another value
// turns it on.
int CConfVideoSession::SetOption(unsigned aOptType, void* aValue) {
    int rv = CConfSession::SetOption(aOptType, aValue);
    if (rv != RT_ERROR_NOT_IMPLEMENTED || aOptType != SESSION_OPTION_VIDEO_DROP) return rv;
    RT_ASSERTE_RETURN(aValue, RT_ERROR_INVALID_ARG);
    m_buffers.SetDropSwitch(*static_cast<int*>(aValue) != 0);
    return RT_OK;
}

int CConfVideoSession::UpdateVideo(COrvoSID const& aDest, unsigned aParam) {
    RT_ASSERTE_RETURN(m_status == SESSION_STATUS_ENROLLED, RT_ERROR_INVALID_STATE);
    RT_INFO_TRACE_THIS("CConfVideoSession::UpdateVideo, sess type=" << m_key.GetType() << ": param=" << aParam);
    COrvoSvrUpdateVideoPdu request(GetUserID(), aDest, aParam);
    return SendRequest(request);
}

int CConfVideoSession::SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag,
                                     unsigned aLength, unsigned char* aData) {
    CDataPackage* package = nullptr;
    // Other data passes no factory and bypasses the buffers, so the result of MakeMediaFrame goes
    // straight to the caller.
    if (!IsVideoFlag(aDataFlag)) return MakeMediaFrame(aDest, aPriority, aDataFlag, aLength, aData, nullptr, package);
    // Fetched before the package is made, so a failure here leaves no package to free.
    CVideoBuffer* curbuff = m_buffers.GetBuffer(aDest);
    RT_ASSERTE_RETURN(curbuff, RT_ERROR_OUT_OF_MEMORY);
    int rv = MakeMediaFrame(aDest, aPriority, aDataFlag, aLength, aData, &MakeVideoPackage, package);
    if (RT_FAILED(rv)) return rv;
    unsigned lost = 0;
    // Recorded before Push, because afterwards the package is in the buffer's hands and is not
    // touched here again.
    DumpVideoPackage(static_cast<CVideoPackage*>(package), aDest, true, lost);
    curbuff->Push(package);
    // A refused frame stays buffered and leaves with the next frame's call.
    DrainBuffer(*curbuff);
    return RT_OK;
}

void CConfVideoSession::OnReceiveData(COrvoSID const& aSrcID, COrvoSID const& aDstID, DATA_Priority aPriority,
                                      unsigned aDataFlag, unsigned aLength, unsigned char* aData, unsigned aLost) {
    if (IsVideoFlag(aDataFlag)) {
        // A package is built from the received data just to read and log its sequence; the base
        // class still gets the original data. For video the incoming aLost is overwritten, and it
        // becomes 1 if encoding fails.
        CRtMessageBlock encoded(CDataPackage::APP_DATA_HEADER);
        std::unique_ptr<CVideoPackage> package;
        if (RT_SUCCEEDED(EncodeAppData(aDstID, aPriority, aDataFlag, aLength, aData, encoded)))
            package.reset(CVideoPackage::CreatePackage(aPriority, aDataFlag, encoded));
        encoded.DestroyChained();
        DumpVideoPackage(package.get(), aDstID, false, aLost);
    }
    CConfSession::OnReceiveData(aSrcID, aDstID, aPriority, aDataFlag, aLength, aData, aLost);
}

void CConfVideoSession::DumpVideoPackage(CVideoPackage const* aPackage, COrvoSID const& aChannelId, bool aIsSend,
                                         unsigned& aLost) {
    aLost = 1;
    if (!aPackage) return;
    char const* const direction = aIsSend ? "send" : "recv";
    std::map<COrvoSID, CVideoPackage>::iterator found = m_lastPackages.find(aChannelId);
    if (found == m_lastPackages.end()) {
        m_lastPackages.emplace(aChannelId, *aPackage);
        return;
    }
    unsigned const prev = found->second.GetSequence();
    unsigned const cur = aPackage->GetSequence();
    if (cur != prev + 1) {
        // The step is taken modulo 65536. From 10 to 13 it is 3, and aLost becomes 3; from 13 to
        // 12 it is 65535, which counts as late and leaves aLost at 1. A wrap from 65535 to 0 is
        // caught by the test for zero.
        unsigned const gap = (cur - prev) & 0xFFFF;
        if (cur == 0 || gap >= SEQUENCE_HALF) {
            RT_INFO_TRACE_THIS("CConfVideoSession::DumpVideoPackage, reorder sequence"
                               << (cur == 0 ? " from zero!" : "!") << " pre=" << prev << ",cur=" << cur
                               << " channel=" << aChannelId.GetBuffer() << " " << direction);
            RT_INFO_TRACE_THIS("CConfVideoSession::DumpVideoPackage, video: " << m_buffers.DumpInfo());
        } else {
            aLost = gap;
            RT_INFO_TRACE_THIS("CConfVideoSession::DumpVideoPackage, " << direction << " channel="
                                                                       << aChannelId.GetBuffer() << " lost data: pre="
                                                                       << found->second.DumpInfo(false)
                                                                       << ",cur=" << aPackage->DumpInfo(true));
        }
    }
    // A late package is stored too: after 13 and then 12, package 14 is measured from 12 and gives
    // 2.
    found->second = *aPackage;
}

void CConfVideoSession::OnUpdateVideo(unsigned aParam) {
    RT_ASSERTE_RETURN_VOID(m_sessSink);
    m_sessSink->OnUpdateVideo(aParam);
}

void CConfVideoSession::OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) {
    for (unsigned i = 0; aChannels && i < aCount; ++i) {
        COrvoChannel const& channel = aChannels[i].GetChannel();
        if (aChannels[i].GetUpdateType() != UPDATE_TYPE_DELETE || channel.GetType() != CHANNEL_TYPE_VIDEO) continue;
        m_buffers.DeleteBuffer(channel.GetChannelId());
        m_lastPackages.erase(channel.GetChannelId());
    }
    CConfSession::OnChannelUpdate(aCount, aChannels);
}

void CConfVideoSession::SessClearData() {
    CConfSession::SessClearData();
    m_buffers.ClearBuffers();
    m_lastPackages.clear();
}
