// CConfMPSession: the media-play session, a share-data session whose played frames (data flags 11
// and 12) leave through one send buffer that drops stale frames while the command connection is
// blocked. The buffer serves the destination of the first frame after a clear until that channel
// is removed or unsubscribed.
#pragma once

#include "sdsession.h"
#include "videobuffer.h"

class CConfMPSession : public CConfSDSession {
public:
    // The channel action that ends a subscription, beside the removal.
    enum { CHANNEL_ACTION_UNSUBSCRIBE = 4 };

    CConfMPSession(CConference& aConference, CSessionKey const& aKey);
    ~CConfMPSession() override;

    int SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                      unsigned char* aData) override;
    void OnChannelUpdate(unsigned aCount, CUpdateChannel const* aChannels) override;
    void SessClearData() override;

    CMPBuffer& GetBuffer() { return m_buffer; }
    bool HasDestination() const { return m_hasDestination; }
    COrvoSID const& GetDestination() const { return m_destination; }

private:
    void ForgetDestination();

    CMPBuffer m_buffer;
    COrvoSID m_destination;
    bool m_hasDestination;
};
