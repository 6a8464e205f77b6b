// The audio/video control PDUs that carry media bytes: packed audio packets (13), a video RTP
// packet (14), RTCP sender and receiver reports (15, 16) and the video banner (33).
#pragma once

#include <stddef.h>

#include "OrvoAVCPdu.h"
#include "OrvoSID.h"
#include "OrvoSvrDataPdu.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// 13: u8 packet count, then one string holding the packets, each a u16 length and its bytes.
class COrvoAVCPduAudioCombineData : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 13, PACKET_LENGTH_SIZE = 2, MAX_PACKETS = 0xFF };

    COrvoAVCPduAudioCombineData();

    int Encode(CRtMessageBlock& aMb) const;
    // Starts GetPacket over at the first packet.
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    // Appends a u16 length and the packet's bytes and counts the packet; 10001, changing nothing,
    // when 255 packets are held or the packed string would grow too long to travel.
    int AddPacket(CRtString const& aPacket);
    // The next packet, from the first one on; 10001 when fewer than two bytes remain or the
    // packet would run past the end.
    int GetPacket(CRtString& aPacket, unsigned short& aLength);
    unsigned char GetpackNum() const { return m_PackNum; }
    CRtString const& GetPackedData() const { return m_PackedData; }

private:
    unsigned char m_PackNum;
    CRtString m_PackedData;
    size_t m_ReadPos;
};

// 14: the rest of the message is one video RTP packet.
class COrvoAVCPduVideoData : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 14, RTP_HEADER_LENGTH = 12, RTP_SSRC_OFFSET = 8 };

    COrvoAVCPduVideoData() : COrvoAVCPduBase(PDU_TYPE) {}
    // Shares aData's readable bytes; aData stays the caller's.
    explicit COrvoAVCPduVideoData(CRtMessageBlock const& aData)
        : COrvoAVCPduBase(PDU_TYPE), m_Payload(aData) {}

    // The type byte, then a duplicate of the packet linked behind aMb (sharing its bytes), which
    // aMb's chain owns: free it with DestroyChained.
    int Encode(CRtMessageBlock& aMb) const;
    // Takes every byte left in aMb as the packet.
    int Decode(CRtMessageBlock& aMb);
    // The type byte; the packet travels in further segments.
    int GetLength() const { return TYPE_LENGTH; }

    // The sender's identifier: the big-endian RTP synchronisation source (bytes 8 to 11) as the
    // word, virtual IP 0. 10001, leaving aSrcId alone, when the packet is shorter than its header.
    int GetSrcId(COrvoSID& aSrcId) const;
    // Null when there is no packet; owned by the message.
    CRtMessageBlock* GetData() const { return m_Payload.Get(); }
    unsigned short GetVideoDataLen() const { return static_cast<unsigned short>(m_Payload.GetLength()); }

private:
    COrvoPduPayload m_Payload;
};

// 15, 16: a source (plain) and the report's bytes as a string.
class COrvoAVCPduRtcpReport : public COrvoAVCPduBase {
public:
    int Encode(CRtMessageBlock& aMb) const;
    int Decode(CRtMessageBlock& aMb);
    int GetLength() const;

    COrvoSID const& GetSrcId() const { return m_SrcId; }

protected:
    COrvoAVCPduRtcpReport(unsigned char aType, COrvoSID const& aSrcId, CRtString const& aReport)
        : COrvoAVCPduBase(aType), m_SrcId(aSrcId), m_Report(aReport) {}

    COrvoSID m_SrcId;
    CRtString m_Report;
};

class COrvoSvrSessRtcpSR : public COrvoAVCPduRtcpReport {
public:
    enum { PDU_TYPE = 15 };

    COrvoSvrSessRtcpSR() : COrvoSvrSessRtcpSR(COrvoSID(), CRtString()) {}
    COrvoSvrSessRtcpSR(COrvoSID const& aSrcId, CRtString const& aReport)
        : COrvoAVCPduRtcpReport(PDU_TYPE, aSrcId, aReport) {}

    CRtString const& GetSRData() const { return m_Report; }
};

class COrvoSvrSessRtcpRR : public COrvoAVCPduRtcpReport {
public:
    enum { PDU_TYPE = 16 };

    COrvoSvrSessRtcpRR() : COrvoSvrSessRtcpRR(COrvoSID(), CRtString()) {}
    COrvoSvrSessRtcpRR(COrvoSID const& aSrcId, CRtString const& aReport)
        : COrvoAVCPduRtcpReport(PDU_TYPE, aSrcId, aReport) {}

    CRtString const& GetRRData() const { return m_Report; }
};

// 33: two identifiers, a u32, then two byte runs, each a u16 length and its bytes.
class COrvoAVCPduVideoBanner : public COrvoAVCPduBase {
public:
    enum { PDU_TYPE = 33, LENGTH_SIZE = 2, MAX_DATA_LENGTH = 0xFFFF };

    COrvoAVCPduVideoBanner();
    // Shares both blocks' readable bytes; they stay the caller's.
    COrvoAVCPduVideoBanner(COrvoSID const& aSrcId, COrvoSID const& aDestId, unsigned aValue,
                           CRtMessageBlock const& aFirst, CRtMessageBlock const& aSecond);

    // Identifiers and the u32 into aMb; then, linked behind it, per run a 2-byte length segment
    // and a duplicate of the run (sharing its bytes), which aMb's chain owns: free it with
    // DestroyChained. 10001, linking nothing, when a run is longer than a u16 can say.
    int Encode(CRtMessageBlock& aMb) const;
    // Shares exactly the announced bytes of each run and moves aMb past them.
    int Decode(CRtMessageBlock& aMb);
    // What Encode writes into aMb itself.
    int GetLength() const { return TYPE_LENGTH + 2 * COrvoSID::WIRE_LENGTH + 4; }

    COrvoSID const& GetSrcId() const { return m_SrcId; }
    COrvoSID const& GetDestId() const { return m_DestId; }
    unsigned GetValue() const { return m_dwValue; }
    // Null when the run is empty; owned by the message.
    CRtMessageBlock* GetFirstData() const { return m_First.Get(); }
    CRtMessageBlock* GetSecondData() const { return m_Second.Get(); }

private:
    COrvoSID m_SrcId;
    COrvoSID m_DestId;
    unsigned m_dwValue;
    COrvoPduPayload m_First;
    COrvoPduPayload m_Second;
};
