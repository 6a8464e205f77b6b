// The session-server data carriers: conference and session application data, the voice packet,
// the server's combined audio and share data, with the owned payload chain they carry.
#pragma once

#include <memory>
#include <vector>

#include "OrvoSID.h"
#include "OrvoSvrPduBase.h"
#include "RtMessageBlock.h"
#include "RtString.h"

// An owned chain of DUPLICATED segments that shares its bytes' data blocks with the chains it
// came from: a payload is never copied byte by byte (borrowed caller memory aside, which the
// framework must copy once because it does not outlive the call).
class COrvoPduPayload {
public:
    COrvoPduPayload() : m_pBlock(nullptr), m_bFailed(false) {}
    // Shares aBlock's readable bytes (DuplicateChained); aBlock stays the caller's. A block with
    // nothing readable leaves the payload empty; so does a duplicate that ran out of memory, which
    // IsFailed tells apart.
    explicit COrvoPduPayload(CRtMessageBlock const& aBlock);
    COrvoPduPayload(COrvoPduPayload const& aOther);
    // The old chain is destroyed first.
    COrvoPduPayload& operator=(COrvoPduPayload const& aOther);
    ~COrvoPduPayload();

    // Null when empty; the chain stays owned here.
    CRtMessageBlock* Get() const { return m_pBlock; }
    unsigned GetLength() const { return m_pBlock ? m_pBlock->GetChainedLength() : 0; }
    bool IsEmpty() const { return GetLength() == 0; }
    // True when the bytes given to the constructor or copied in could not be duplicated; a
    // message that carries such a payload must not encode as if it had none.
    bool IsFailed() const { return m_bFailed; }
    void Clear();

    // Links a duplicate of the chain (new segments, shared data blocks) behind aMb's last segment;
    // whoever owns aMb frees them with DestroyChained. 0, or RT_ERROR_FAILURE when out of memory;
    // 10007 for a failed payload, so that no message leaves without the bytes it was given.
    int AppendTo(CRtMessageBlock& aMb) const;
    // Cuts every unread byte off aMb at its read position (Disjoint(0)) and owns them; aMb is left
    // with nothing unread. 0, or RT_ERROR_FAILURE when out of memory.
    int TakeRest(CRtMessageBlock& aMb);
    // Shares the next aLength unread bytes of aMb, one new segment per segment they span, and
    // advances aMb past them; RT_ERROR_FAILURE, taking nothing, when fewer remain.
    int TakeShared(CRtMessageBlock& aMb, unsigned aLength);

private:
    void Adopt(CRtMessageBlock* aChain);

    CRtMessageBlock* m_pBlock;
    bool m_bFailed;
};

// One packet of the combined audio message; copies share the packet's bytes.
class COrvoSvrVoIPData : public COrvoPduPayload {
public:
    using COrvoPduPayload::COrvoPduPayload;
};

// A server's mixed audio of one selected channel; the block is borrowed for the encode.
struct MIX_SELECTED_CHANNEL {
    CRtMessageBlock* m_pMixedData;  // null for an empty packet
};

// 115, both ways: application bytes after a full header whose id is the sender's data flag.
// Encode writes the 32-byte header into aMb's first segment and links the payload behind it as
// further segments (a shared duplicate, owned by aMb's chain: free it with DestroyChained).
// Decode cuts the rest of the received block off as the payload, sharing its data blocks.
class COrvoSvrConfApplicationData : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 115 };

    // Empty identifiers, id 1, priority 1, no payload.
    COrvoSvrConfApplicationData();
    // Keeps a shared duplicate of aPayload, which stays the caller's.
    COrvoSvrConfApplicationData(COrvoSID const& aSource, COrvoSID const& aDestination,
                                DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock const& aPayload);

    int Encode(CRtMessageBlock& aMb) const override;
    // Frees a payload already held before taking the new one.
    int Decode(CRtMessageBlock& aMb) override;
    // The header alone: the payload travels in further segments.
    int GetLength() override;

    unsigned GetDataFlag() const { return m_dwId; }
    // Null when there is none; owned by the message.
    CRtMessageBlock* GetData() const { return m_Payload.Get(); }
    COrvoPduPayload const& GetPayload() const { return m_Payload; }

protected:
    explicit COrvoSvrConfApplicationData(unsigned short aType);
    COrvoSvrConfApplicationData(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                                DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock const& aPayload);

private:
    COrvoPduPayload m_Payload;
};

// 209, both ways: the traffic of a session, laid out as 115.
class COrvoSvrSessApplicationData : public COrvoSvrConfApplicationData {
public:
    enum { PDU_TYPE = 209 };

    COrvoSvrSessApplicationData();
    COrvoSvrSessApplicationData(COrvoSID const& aSource, COrvoSID const& aDestination,
                                DATA_Priority aPriority, unsigned aDataFlag, CRtMessageBlock const& aPayload);
};

// 0xD12C, both ways: one voice packet behind the 14-byte header (type, source); destination
// s_DestID, id 3 and priority 1 are implied.
class COrvoSvrAudioDataPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = PDU_TYPE_AUDIO_DATA, AUDIO_DATA_ID = 3 };
    // What GetLength counts beyond the data: the peer sizes the message with 4 bytes to spare.
    enum { LENGTH_ALLOWANCE = 20 };

    static COrvoSID const& s_DestID;

    COrvoSvrAudioDataPdu();
    // aSource is the identifier the packet is sent for.
    COrvoSvrAudioDataPdu(COrvoSID const& aSource, CRtString const& aData);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    // A string on the wire (u16 length, then the bytes).
    CRtString m_Data;
};

// 0xC12E, down: the server's mixed audio packets behind the 26-byte header (type, destination,
// source), id 4 implied. Only a server builds it; decoded packets share the received bytes.
class COrvoSvrAudioCombineData : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = PDU_TYPE_AUDIO_COMBINE_DATA, COMBINE_ID = 4 };
    // Header and count; length prefixes and packets are appended as further segments.
    enum { ENCODED_LENGTH = 27, PACKET_LENGTH_SIZE = 2, MAX_PACKET_LENGTH = 0xFFFF, MAX_PACKET_COUNT = 0xFF };

    COrvoSvrAudioCombineData();
    // For EncodePacket, whose block holds aCount packets in wire form.
    COrvoSvrAudioCombineData(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned char aCount);
    // The channels are borrowed until the message is encoded.
    COrvoSvrAudioCombineData(COrvoSID const& aSource, COrvoSID const& aDestination,
                             MIX_SELECTED_CHANNEL const* aChannels, unsigned char aCount);
    COrvoSvrAudioCombineData(COrvoSID const& aSource, COrvoSID const& aDestination,
                             std::vector<MIX_SELECTED_CHANNEL*> const& aChannels);
    ~COrvoSvrAudioCombineData() override;

    // Header, count, then per channel a 2-byte length segment and a shared duplicate of its
    // mixed block. 10001 when the channels do not match the count (the count-only form, more
    // than 255), or one is missing or longer than a u16 can say.
    int Encode(CRtMessageBlock& aMb) const override;
    // 10007 when the packet array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    // Header and count, then a shared duplicate of aPackets.
    int EncodePacket(CRtMessageBlock& aMb, CRtMessageBlock const& aPackets) const;
    // Copies packet aIndex (sharing its bytes) into aPacket; 10001 when aIndex is not below the count.
    int GetPacket(unsigned aIndex, COrvoSvrVoIPData& aPacket) const;
    // The u32 behind the type, with a zero virtual IP, without consuming aMb; 10001 when fewer
    // than six bytes are there.
    static int PeeksidSend(CRtMessageBlock const& aMb, COrvoSID& aSid);

    unsigned char GetCount() const { return m_count; }

private:
    int EncodeHead(CRtMessageBlock& aMb) const;

    unsigned char m_count;
    // m_count holders after a decode, else null.
    std::unique_ptr<COrvoSvrVoIPData[]> m_pPacket;
    // The sender's channels in order (borrowed); empty for the count-only form.
    std::vector<MIX_SELECTED_CHANNEL const*> m_Channels;
};

// 0xE12D: payload behind the 14-byte header (type, destination); empty source and id 2 implied.
// Nothing here builds it; received ones are decoded and ignored.
class COrvoSvrShareData : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = PDU_TYPE_SHARE_DATA, SHARE_DATA_ID = 2 };

    COrvoSvrShareData();
    COrvoSvrShareData(COrvoSID const& aDestination, CRtMessageBlock const& aPayload);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CRtMessageBlock* GetData() const { return m_Payload.Get(); }
    COrvoPduPayload const& GetPayload() const { return m_Payload; }

private:
    COrvoPduPayload m_Payload;
};

// The factory's entries for the types above.
COrvoSvrPduTypeList OrvoSvrDataPduTypes();
