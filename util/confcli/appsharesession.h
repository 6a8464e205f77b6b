// CConfASSession: the application-sharing session. Its frames (data flags 13 and 14) leave through one
// send buffer, in which a new key frame replaces the frames still waiting.
#pragma once

#include "confsession.h"
#include "videobuffer.h"

class CConfASSession : public CConfSession {
public:
    CConfASSession(CConference& aConference, CSessionKey const& aKey);
    ~CConfASSession() override;

    int SessSenddData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aDataFlag, unsigned aLength,
                      unsigned char* aData) override;
    void SessClearData() override;

    CASBuffer& GetBuffer() { return m_buffer; }

private:
    CASBuffer m_buffer;
};
