// COrvoDataIPAddress: a pair of data addresses whose wire form is one zero byte; no message
// carries it.
#pragma once

#include "RtMessageBlock.h"
#include "TransportAddress.h"

class COrvoDataIPAddress {
public:
    TransportAddress const& GetFirst() const { return m_first; }
    TransportAddress const& GetSecond() const { return m_second; }
    void SetFirst(TransportAddress const& aAddress) { m_first = aAddress; }
    void SetSecond(TransportAddress const& aAddress) { m_second = aAddress; }

    int GetLength() const { return 1; }
    // The addresses do not travel.
    int Encode(CRtMessageBlock& aBlock) const;
    // Consumes one byte.
    int Decode(CRtMessageBlock& aBlock);

private:
    TransportAddress m_first;
    TransportAddress m_second;
};
