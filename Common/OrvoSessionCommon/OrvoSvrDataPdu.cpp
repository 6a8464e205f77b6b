/*
 * Codes the messages that carry application, audio and share data. Each Encode has the base write
 * its header into the block first and then adds the body; Decode takes them in the same order.
 * Bulk bytes are held in COrvoPduPayload as chains of segments and linked behind the header as
 * duplicates, so an object keeps its payload after encoding. The combined audio message puts a
 * 2-byte length before each packet and can be built from channels or from packets already coded.
 */
#include "OrvoSvrDataPdu.h"

#include <algorithm>
#include <new>

#include "OrvoPduStream.h"
#include "RtDataBlock.h"
#include "RtDebug.h"

// A reference and not a copy: both names stand for the one identifier held by the base.
COrvoSID const& COrvoSvrAudioDataPdu::s_DestID = COrvoSvrPduBase::s_AudioDataDestID;

namespace {

// A message class of this family has to be entered here to be part of the list that
// OrvoSvrDataPduTypes hands out.
COrvoSvrPduEntry const kDataTypes[] = {
    OrvoSvrPduEntry<COrvoSvrConfApplicationData>(), OrvoSvrPduEntry<COrvoSvrSessApplicationData>(),
    OrvoSvrPduEntry<COrvoSvrAudioCombineData>(),    OrvoSvrPduEntry<COrvoSvrAudioDataPdu>(),
    OrvoSvrPduEntry<COrvoSvrShareData>(),
};

// aChain must not be null.
CRtMessageBlock* LastSegment(CRtMessageBlock* aChain) {
    while (aChain->GetNext()) aChain = aChain->GetNext();
    return aChain;
}

// Links a duplicate of aChain (new segments on the same data blocks) behind aMb.
int AppendShared(CRtMessageBlock& aMb, CRtMessageBlock const& aChain) {
    // When duplication fails nothing has been linked, so aMb's chain is unchanged and the caller
    // has nothing to undo.
    CRtMessageBlock* copy = aChain.DuplicateChained();
    if (!copy) return RT_ERROR_FAILURE;
    aMb.Append(copy);
    return RT_OK;
}

// A new DUPLICATED segment on the first aLength unread bytes of aMb's own window.
CRtMessageBlock* ShareSegment(CRtMessageBlock const& aMb, unsigned aLength) {
    // The caller keeps aLength within this segment's unread bytes; TakeShared does so with
    // std::min.
    CRtDataBlock* data = aMb.GetDataBlock();
    if (!data) {
        // Borrowed memory does not outlive the call: only these bytes are copied.
        CRtMessageBlock* copy = new (std::nothrow)
            CRtMessageBlock(aLength, aMb.GetTopLevelReadPtr(),
                            CRtMessageBlock::COPY_INTO_OWN_DATA | CRtMessageBlock::DUPLICATED, aLength);
        // A constructor returns no result, so the length shows whether the bytes really got in.
        if (copy && copy->GetTopLevelLength() != aLength) {
            delete copy;
            return nullptr;
        }
        return copy;
    }
    CRtMessageBlock* share = new (std::nothrow) CRtMessageBlock(data, CRtMessageBlock::DUPLICATED);
    if (!share) return nullptr;
    // The new segment starts at the base of the data block, so the window is set by offsets from
    // there. With the read pointer 20 bytes in and aLength 5, the write pointer moves to 25 and
    // then the read pointer to 20, leaving 5 unread bytes. This order keeps the read pointer from
    // passing the write pointer.
    unsigned offset = static_cast<unsigned>(aMb.GetTopLevelReadPtr() - data->GetBasePtr());
    share->AdvanceTopLevelWritePtr(offset + aLength);
    share->AdvanceTopLevelReadPtr(offset);
    return share;
}

// The 2-byte length segment of one packet followed by a shared duplicate of its bytes.
int PacketSegments(MIX_SELECTED_CHANNEL const* aChannel, CRtMessageBlock*& aPacket) {
    aPacket = nullptr;
    if (!aChannel) return RT_ERROR_FAILURE;
    // A channel without mixed data counts as an empty packet, which goes out as a zero length
    // alone.
    unsigned length = aChannel->m_pMixedData ? aChannel->m_pMixedData->GetChainedLength() : 0;
    // Tested while the length is still full width, before the cast to 16 bits below could wrap it.
    if (length > COrvoSvrAudioCombineData::MAX_PACKET_LENGTH) return RT_ERROR_FAILURE;
    CRtMessageBlock* prefix = new (std::nothrow)
        CRtMessageBlock(COrvoSvrAudioCombineData::PACKET_LENGTH_SIZE, nullptr, CRtMessageBlock::DUPLICATED);
    if (!prefix) return RT_ERROR_FAILURE;
    COrvoPduWriter os(*prefix);
    os << static_cast<unsigned short>(length);
    // For a zero length AppendShared is skipped, so a null m_pMixedData is not dereferenced.
    if (os.IsGood() && (!length || RT_SUCCEEDED(AppendShared(*prefix, *aChannel->m_pMixedData)))) {
        aPacket = prefix;
        return RT_OK;
    }
    // Deleting the one segment is enough, since a failed AppendShared links nothing to it.
    delete prefix;
    return RT_ERROR_FAILURE;
}

// The callers encode the header as the argument for aHeadResult, so it is in the block before this
// body runs and the payload lands behind it.
int EncodeWithPayload(int aHeadResult, COrvoPduPayload const& aPayload, CRtMessageBlock& aMb) {
    return RT_FAILED(aHeadResult) ? RT_ERROR_FAILURE : aPayload.AppendTo(aMb);
}

// Clearing before the test means that a failed header does not leave the payload of an earlier
// decode in place. The header's own error code is passed on.
int DecodeWithPayload(int aHeadResult, COrvoPduPayload& aPayload, CRtMessageBlock& aMb) {
    aPayload.Clear();
    return RT_FAILED(aHeadResult) ? aHeadResult : aPayload.TakeRest(aMb);
}

}  // namespace

COrvoSvrPduTypeList OrvoSvrDataPduTypes() {
    // The table is static, so the pointer stays good after the call, and the count follows from
    // the table's size.
    return COrvoSvrPduTypeList{kDataTypes, sizeof(kDataTypes) / sizeof(kDataTypes[0])};
}

// Payload

COrvoPduPayload::COrvoPduPayload(CRtMessageBlock const& aBlock)
    : m_pBlock(aBlock.GetChainedLength() ? aBlock.DuplicateChained() : nullptr),
      m_bFailed(aBlock.GetChainedLength() && !m_pBlock) {}

// A constructor cannot return an error, so a failed duplication is kept in m_bFailed and comes out
// later as RT_ERROR_OUT_OF_MEMORY from AppendTo. A copy of a failed payload is failed too.
COrvoPduPayload::COrvoPduPayload(COrvoPduPayload const& aOther)
    : m_pBlock(aOther.m_pBlock ? aOther.m_pBlock->DuplicateChained() : nullptr),
      m_bFailed(aOther.m_bFailed || (aOther.m_pBlock && !m_pBlock)) {}

COrvoPduPayload& COrvoPduPayload::operator=(COrvoPduPayload const& aOther) {
    // Without this test a self-assignment would destroy the very chain it is about to duplicate.
    if (this != &aOther) {
        Clear();
        if (aOther.m_pBlock) m_pBlock = aOther.m_pBlock->DuplicateChained();
        m_bFailed = aOther.m_bFailed || (aOther.m_pBlock && !m_pBlock);
    }
    return *this;
}

COrvoPduPayload::~COrvoPduPayload() {
    Clear();
}

void COrvoPduPayload::Clear() {
    if (m_pBlock) m_pBlock->DestroyChained();
    m_pBlock = nullptr;
    m_bFailed = false;
}

// Takes ownership of aChain; null gives an empty payload. The old chain is destroyed first, so
// aChain must not be the one already held.
void COrvoPduPayload::Adopt(CRtMessageBlock* aChain) {
    Clear();
    m_pBlock = aChain;
}

int COrvoPduPayload::AppendTo(CRtMessageBlock& aMb) const {
    // Sending an empty payload in place of one that was lost would go unnoticed, so the recorded
    // failure stops the encoding here.
    if (m_bFailed) return RT_ERROR_OUT_OF_MEMORY;
    return m_pBlock ? AppendShared(aMb, *m_pBlock) : RT_OK;
}

int COrvoPduPayload::TakeRest(CRtMessageBlock& aMb) {
    Clear();
    // Nothing left to read is a valid, empty payload and not an error.
    if (!aMb.GetChainedLength()) return RT_OK;
    CRtMessageBlock* rest = aMb.Disjoint(0);
    if (!rest) return RT_ERROR_FAILURE;
    Adopt(rest);
    return RT_OK;
}

// Builds the payload from one shared segment per non-empty window. For 10 bytes over windows of 4,
// 0 and 8 it takes 4, skips the empty one and takes 6 of the last.
int COrvoPduPayload::TakeShared(CRtMessageBlock& aMb, unsigned aLength) {
    if (aLength > aMb.GetChainedLength()) return RT_ERROR_FAILURE;
    CRtMessageBlock* head = nullptr;
    CRtMessageBlock* last = nullptr;
    unsigned left = aLength;
    for (CRtMessageBlock const* mb = &aMb; mb && left; mb = mb->GetNext()) {
        unsigned n = std::min(left, mb->GetTopLevelLength());
        if (!n) continue;
        CRtMessageBlock* part = ShareSegment(*mb, n);
        if (!part) {
            // Neither aMb nor the old payload has been touched yet, so dropping the parts made so
            // far restores the state before the call.
            if (head) head->DestroyChained();
            return RT_ERROR_FAILURE;
        }
        if (last)
            last->Append(part);
        else
            head = part;
        last = part;
        left -= n;
    }
    // Moves past the taken bytes once all the parts exist. A zero length arrives here with a null
    // head and leaves the payload empty.
    aMb.AdvanceChainedReadPtr(aLength);
    Adopt(head);
    return RT_OK;
}

// 115, 209

COrvoSvrConfApplicationData::COrvoSvrConfApplicationData() : COrvoSvrConfApplicationData(PDU_TYPE) {}

// Lets the session variant pass its own type number while sharing this class's layout and coding.
COrvoSvrConfApplicationData::COrvoSvrConfApplicationData(unsigned short aType)
    : COrvoSvrPduBase(aType, COrvoSID(), COrvoSID()) {}

COrvoSvrConfApplicationData::COrvoSvrConfApplicationData(COrvoSID const& aSource,
                                                         COrvoSID const& aDestination,
                                                         DATA_Priority aPriority, unsigned aDataFlag,
                                                         CRtMessageBlock const& aPayload)
    : COrvoSvrConfApplicationData(PDU_TYPE, aSource, aDestination, aPriority, aDataFlag, aPayload) {}

COrvoSvrConfApplicationData::COrvoSvrConfApplicationData(unsigned short aType, COrvoSID const& aSource,
                                                         COrvoSID const& aDestination,
                                                         DATA_Priority aPriority, unsigned aDataFlag,
                                                         CRtMessageBlock const& aPayload)
    : COrvoSvrPduBase(aType, aSource, aDestination, aDataFlag, aPriority), m_Payload(aPayload) {}

int COrvoSvrConfApplicationData::Encode(CRtMessageBlock& aMb) const {
    return EncodeWithPayload(COrvoSvrPduBase::Encode(aMb), m_Payload, aMb);
}

int COrvoSvrConfApplicationData::Decode(CRtMessageBlock& aMb) {
    return DecodeWithPayload(COrvoSvrPduBase::Decode(aMb), m_Payload, aMb);
}

int COrvoSvrConfApplicationData::GetLength() {
    // The payload is not counted, because Encode links it as further segments and does not write
    // it into the block's own space.
    return COrvoSvrPduBase::GetLength();
}

// PDU_TYPE is looked up in this class here, which gives the message its own number; Encode and
// Decode are inherited.
COrvoSvrSessApplicationData::COrvoSvrSessApplicationData() : COrvoSvrConfApplicationData(PDU_TYPE) {}

COrvoSvrSessApplicationData::COrvoSvrSessApplicationData(COrvoSID const& aSource,
                                                         COrvoSID const& aDestination,
                                                         DATA_Priority aPriority, unsigned aDataFlag,
                                                         CRtMessageBlock const& aPayload)
    : COrvoSvrConfApplicationData(PDU_TYPE, aSource, aDestination, aPriority, aDataFlag, aPayload) {}

// 0xD12C

COrvoSvrAudioDataPdu::COrvoSvrAudioDataPdu()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), s_DestID, AUDIO_DATA_ID) {}

// The destination is fixed to s_DestID; just the source varies.
COrvoSvrAudioDataPdu::COrvoSvrAudioDataPdu(COrvoSID const& aSource, CRtString const& aData)
    : COrvoSvrPduBase(PDU_TYPE, aSource, s_DestID, AUDIO_DATA_ID), m_Data(aData) {}

int COrvoSvrAudioDataPdu::Encode(CRtMessageBlock& aMb) const {
    // The header is encoded while the arguments are evaluated, ahead of the text. Its result seeds
    // the writer, so a failed header stops the text and is what GetResult returns.
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_Data;
    return os.GetResult();
}

int COrvoSvrAudioDataPdu::Decode(CRtMessageBlock& aMb) {
    // The header's result seeds the reader in the same way, and m_Data is then left as it was.
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    is >> m_Data;
    return is.GetResult();
}

int COrvoSvrAudioDataPdu::GetLength() {
    // Takes the two length bytes back off, so 100 bytes of data count as 100 plus
    // LENGTH_ALLOWANCE.
    return COrvoPduWriter::StringLength(m_Data) - 2 + LENGTH_ALLOWANCE;
}

// 0xC12E

COrvoSvrAudioCombineData::COrvoSvrAudioCombineData()
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), COMBINE_ID), m_count(0) {}

// Count without channels, for use with EncodePacket; Encode refuses this form unless the count is
// 0.
COrvoSvrAudioCombineData::COrvoSvrAudioCombineData(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                   unsigned char aCount)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination, COMBINE_ID), m_count(aCount) {}

COrvoSvrAudioCombineData::COrvoSvrAudioCombineData(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                   MIX_SELECTED_CHANNEL const* aChannels,
                                                   unsigned char aCount)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination, COMBINE_ID), m_count(aCount) {
    // Pointers into the caller's array are stored, so the array must live until Encode is done. A
    // null array leaves the list empty while the count stays, and Encode then refuses any count
    // but 0.
    for (unsigned i = 0; aChannels && i < aCount; ++i) m_Channels.push_back(&aChannels[i]);
}

// The channels are pointed to and not copied. The count is narrowed to a byte: 300 channels give
// 44, and Encode refuses the message because the two numbers differ.
COrvoSvrAudioCombineData::COrvoSvrAudioCombineData(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                   std::vector<MIX_SELECTED_CHANNEL*> const& aChannels)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination, COMBINE_ID),
      m_count(static_cast<unsigned char>(aChannels.size())),
      m_Channels(aChannels.begin(), aChannels.end()) {}

COrvoSvrAudioCombineData::~COrvoSvrAudioCombineData() = default;

// The part that Encode and EncodePacket share: the base header and then the one-byte count.
int COrvoSvrAudioCombineData::EncodeHead(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    os << m_count;
    return os.GetResult();
}

int COrvoSvrAudioCombineData::Encode(CRtMessageBlock& aMb) const {
    // The count-only form has no channels to write: it goes out through EncodePacket.
    if (m_Channels.size() != m_count) return RT_ERROR_FAILURE;
    // Every packet is made before any is linked, so a failure leaves aMb's chain as it was.
    CRtMessageBlock* packets = nullptr;
    // Remembering the tail saves walking the whole chain again for each packet.
    CRtMessageBlock* last = nullptr;
    for (MIX_SELECTED_CHANNEL const* channel : m_Channels) {
        CRtMessageBlock* packet = nullptr;
        if (RT_FAILED(PacketSegments(channel, packet))) {
            // These packets are not linked to aMb yet, so they have to be freed here.
            if (packets) packets->DestroyChained();
            return RT_ERROR_FAILURE;
        }
        if (last)
            last->Append(packet);
        else
            packets = packet;
        // A packet is a length segment plus however many segments its data has, so the new tail
        // has to be looked up.
        last = LastSegment(packet);
    }
    int rv = EncodeHead(aMb);
    // On success the packets pass into aMb's chain; after a failed header they still belong to
    // this method and are destroyed.
    if (RT_SUCCEEDED(rv) && packets)
        aMb.Append(packets);
    else if (packets)
        packets->DestroyChained();
    return rv;
}

// aPackets must already be in wire form, m_count packets each led by its 2-byte length. It is
// linked as a duplicate, so one prepared chain can serve several messages.
int COrvoSvrAudioCombineData::EncodePacket(CRtMessageBlock& aMb, CRtMessageBlock const& aPackets) const {
    int rv = EncodeHead(aMb);
    return RT_FAILED(rv) ? rv : AppendShared(aMb, aPackets);
}

int COrvoSvrAudioCombineData::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    unsigned char count = 0;
    is >> count;
    // The packets of an earlier decode go first, so a failure below does not leave them behind
    // with a matching count.
    m_pPacket.reset();
    m_count = 0;
    // Each packet needs at least its two length bytes: a count of 10 with 19 bytes left fails, as
    // 19 / 2 is 9, before an array is allocated. A count of 0 is a message without packets, and
    // after a failed header the count is still 0, so that error is returned.
    if (!count || !is.CountFits(count, PACKET_LENGTH_SIZE)) return is.GetResult();
    m_pPacket.reset(new (std::nothrow) COrvoSvrVoIPData[count]);
    RT_ASSERTE_RETURN(m_pPacket, RT_ERROR_OUT_OF_MEMORY);
    // Set once the array exists, since GetPacket uses it as the array's bound.
    m_count = count;
    for (unsigned i = 0; i < m_count && is.IsGood(); ++i) {
        unsigned short length = 0;
        is >> length;
        // TakeShared advances the read position of the block the reader works on, so the next turn
        // finds the next packet's length there.
        if (is.IsGood() && RT_FAILED(m_pPacket[i].TakeShared(aMb, length))) is.Fail(RT_ERROR_FAILURE);
    }
    return is.GetResult();
}

int COrvoSvrAudioCombineData::GetLength() {
    // A fixed size whatever the packets hold, since they are linked as segments of their own.
    return ENCODED_LENGTH;
}

int COrvoSvrAudioCombineData::GetPacket(unsigned aIndex, COrvoSvrVoIPData& aPacket) const {
    // A message built for sending has a count but no decoded packets, so the array is tested as
    // well as the index.
    if (aIndex >= m_count || !m_pPacket) return RT_ERROR_FAILURE;
    aPacket = m_pPacket[aIndex];
    return RT_OK;
}

// Reads the sender's word without consuming anything, so the block can still be decoded or passed
// on. It skips two bytes and takes the next four, least significant first: 04 03 02 01 gives
// 0x01020304. The virtual IP of aSid is set to 0.
int COrvoSvrAudioCombineData::PeeksidSend(CRtMessageBlock const& aMb, COrvoSID& aSid) {
    unsigned char head[6];
    if (RT_FAILED(aMb.Peek(head, sizeof(head)))) return RT_ERROR_FAILURE;
    unsigned word = 0;
    for (int i = 5; i >= 2; --i) word = (word << 8) | head[i];
    aSid = COrvoSID(word);
    return RT_OK;
}

// 0xE12D

COrvoSvrShareData::COrvoSvrShareData() : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), COrvoSID(), SHARE_DATA_ID) {}

// The source is left empty; the caller supplies just the destination and the payload.
COrvoSvrShareData::COrvoSvrShareData(COrvoSID const& aDestination, CRtMessageBlock const& aPayload)
    : COrvoSvrPduBase(PDU_TYPE, COrvoSID(), aDestination, SHARE_DATA_ID), m_Payload(aPayload) {}

int COrvoSvrShareData::Encode(CRtMessageBlock& aMb) const {
    return EncodeWithPayload(COrvoSvrPduBase::Encode(aMb), m_Payload, aMb);
}

// Whatever follows the header is the payload, without a length of its own, so the block must end
// where the message ends.
int COrvoSvrShareData::Decode(CRtMessageBlock& aMb) {
    return DecodeWithPayload(COrvoSvrPduBase::Decode(aMb), m_Payload, aMb);
}

int COrvoSvrShareData::GetLength() {
    // Header only, as the payload is linked as separate segments.
    return COrvoSvrPduBase::GetLength();
}
