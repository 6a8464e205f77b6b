/*
 * Carries messages from the connection to datagrams and back. Buffered sends wait in a ring until
 * RunSendCycle flushes them into priority queues, while SendPdu fills those queues directly; each
 * datagram is then built from acknowledgements, due resends and new packets, in that order. On
 * receipt, acknowledgements take packets out of the resend map, and arriving packets pass the
 * duplicate check, ordering and joining before the sink handles them. Both directions share the
 * byte counters, the resend state and the clock that UpdateSending stores. Sink calls may release
 * the engine, so code that continues after one checks m_bReleased.
 */
#include "RtRudpEngine.h"

#include <algorithm>

#include "RtMessageBlock.h"
#include "RtRudpTrace.h"

namespace {

// Limits what one UpdateSending call may send, not a rate over time.
constexpr double kSendBudgetBits = 104857600.0;
// Bits a datagram is charged beyond its own for the send budget.
constexpr unsigned kDatagramOverheadBits = 224;
// After 4.5 s without an acknowledgement the resend interval starts to follow the waiting time, up
// to the 10 s below.
constexpr uint64_t kLongNoAckUs = 4500000;
constexpr int64_t kMaxResendIntervalUs = 10000000;
constexpr int64_t kMinRttMs = 30;
constexpr int64_t kMaxRttMs = 1500;

// Different and behind by 1 to 32767 in 16-bit arithmetic.
bool IsOlder(uint16_t aIndex, uint16_t aReference) {
    // The subtraction wraps with the indexes: 65535 against 2 is 3 behind and so older, while 2
    // against 65535 gives 65533 and is not.
    uint16_t behind = static_cast<uint16_t>(aReference - aIndex);
    return behind != 0 && behind < 0x8000;
}

// The flat middle keeps the interval from falling as the round trip grows: 79 ms gives 237000 us,
// 80 to 119 ms give 240000, and 120 ms gives 240000 again.
int64_t ResendIntervalForRtt(int64_t aRttMs) {
    if (aRttMs < 80) return 3 * aRttMs * 1000;
    if (aRttMs < 120) return 240000;
    return 2 * aRttMs * 1000;
}

}  // namespace

CRtRudpEngine::CRtRudpEngine(IRtRudpEngineSink* aSink, RtRudpPacketPool& aPool)
    : m_pSink(aSink), m_Pool(aPool), m_SplitList(aPool), m_OutStream(RT_RUDP_DATAGRAM_BUFFER_SIZE) {}

CRtRudpEngine::~CRtRudpEngine() {
    Release();
}

void CRtRudpEngine::SetMtu(unsigned aMtu) {
    m_dwMtu = std::min<unsigned>(std::max<unsigned>(aMtu, RT_RUDP_MIN_MTU), RT_RUDP_MAX_MTU);
}

// ---- sending ----

int CRtRudpEngine::SendBuffered(uint8_t aType, CRtMessageBlock& aMessage, unsigned aReliability,
                                unsigned aPriority, unsigned aChannel, int aResendBudget, bool aTake) {
    if (m_pSink->GetRudpState() != RT_RUDP_STATE_CONNECTED) return RT_ERROR_NOT_AVAILABLE;
    unsigned const length = aMessage.GetChainedLength();
    if (aType == RT_RUDP_PDU_DATA) {
        if (length == 0) {
            RT_RUDP_ERROR_TRACE("CRtRudpConn::SendBuffered, dataLen should not be 0!");
            // Answering 0 takes what was handed over.
            if (aTake) aMessage.DestroyChained();
            return RT_OK;
        }
        if (length > RT_RUDP_MAX_MESSAGE_LENGTH) {
            RT_RUDP_WARNING_TRACE("CRtRudpConn::SendBuffered, message too long! dataLen=" << length);
            return RT_ERROR_INVALID_ARG;
        }
        // Once a send is refused, further data is refused until CheckOnSend clears the flag, even
        // if room appears in between. The limit is tested before the new length is added, so one
        // message may take the buffer past it.
        if (m_bBlocked || GetBufferedBytes() >= m_dwMaxSendBuffer) {
            m_bBlocked = true;
            return RT_ERROR_PARTIAL_DATA;
        }
    }
    // Every error return comes before the chain is taken, so with aTake the caller still owns it
    // on failure.
    CRtMessageBlock* payload = aTake ? &aMessage : aMessage.DuplicateChained();
    if (!payload) return RT_ERROR_OUT_OF_MEMORY;
    // Added and released bytes are two running 32-bit totals; their unsigned difference stays
    // right when either wraps.
    m_dwBytesAdded += length;
    // A budget of -1 means resending without limit and must stay negative, so the extra count is
    // not added to it.
    if (aResendBudget != -1) aResendBudget += m_wExtraResend;
    m_SendRing.push_back(CSendRecord{aType, payload, aReliability, aPriority, aChannel, aResendBudget});
    return RT_OK;
}

int CRtRudpEngine::SendPdu(uint8_t aType, CRtMessageBlock* aMessage, unsigned aReliability,
                           unsigned aPriority, unsigned aChannel, int aResendBudget, bool aCopy) {
    // Only the closed state refuses here, so handshake packets can go out before the connection is
    // up.
    if (m_pSink->GetRudpState() == RT_RUDP_STATE_CLOSED) return RT_RUDP_ERROR_CLOSED;
    CRtMessageBlock* payload = aMessage;
    if (aMessage && aCopy) {
        payload = aMessage->DuplicateChained();
        if (!payload) return RT_ERROR_OUT_OF_MEMORY;
    }
    // Counted here as SendBuffered counts a user send, so that its release leaves the buffered
    // amount where it was.
    if (payload) m_dwBytesAdded += payload->GetChainedLength();
    return MakePacket(CSendRecord{aType, payload, aReliability, aPriority, aChannel, aResendBudget});
}

void CRtRudpEngine::FlushSendRing() {
    while (!m_SendRing.empty()) {
        CSendRecord record = m_SendRing.front();
        m_SendRing.pop_front();
        // The result can be ignored because MakePacket disposes of the payload and settles the
        // byte count even when it fails.
        MakePacket(record);
        // Only buffered user sends set this; packets from SendPdu leave the flag alone.
        m_bSent = true;
    }
}

// Takes the record's payload whatever the result.
int CRtRudpEngine::MakePacket(CSendRecord const& aRecord) {
    RtRudpPacket* packet = m_Pool.Alloc();
    if (!packet) {
        if (aRecord.m_pPayload) {
            // These bytes were counted as added by the caller. Left unreleased, they would occupy
            // the send buffer for good.
            m_dwBytesReleased += aRecord.m_pPayload->GetChainedLength();
            aRecord.m_pPayload->DestroyChained();
        }
        return RT_ERROR_OUT_OF_MEMORY;
    }
    packet->m_cType = aRecord.m_cType;
    packet->m_cPriority = static_cast<uint8_t>(aRecord.m_dwPriority > 3 ? 2 : aRecord.m_dwPriority);
    packet->m_Reliability = aRecord.m_dwReliability > RTRUDP_RELIABLE_ORDERED
                                ? RTRUDP_RELIABLE_ORDERED
                                : static_cast<RtRudpReliability>(aRecord.m_dwReliability);
    packet->m_cChannel =
        static_cast<uint8_t>(aRecord.m_dwChannel >= RT_RUDP_CHANNEL_COUNT ? 0 : aRecord.m_dwChannel);
    packet->m_nResendBudget = aRecord.m_nResendBudget;
    packet->SetPayload(aRecord.m_pPayload);
    if (packet->m_dwLength == 0) packet->ReleasePayload();

    COrderingChannel& channel = m_Channels[packet->m_cChannel];
    // Ordered and sequenced packets count separately because the receiver follows each with its
    // own read index. The index is drawn once per message, before any split, since an ordered
    // receiver waits for every number in turn.
    if (packet->m_Reliability == RTRUDP_RELIABLE_ORDERED)
        packet->m_wOrderingIndex = channel.m_wOrderedWrite++;
    else if (RtRudpHasOrdering(packet->m_Reliability))
        packet->m_wOrderingIndex = channel.m_wSequencedWrite++;

    if (packet->m_dwLength > RtRudpWholeLimit(m_dwMtu, packet->m_Reliability)) return QueueSplit(packet);
    m_SendQueues[packet->m_cPriority].push_back(packet);
    return RT_OK;
}

// Cuts the payload into fragments, reusing the given packet as the first piece and allocating the
// others. All pieces share the split id and count and enter the same priority queue in index
// order.
int CRtRudpEngine::QueueSplit(RtRudpPacket* aPacket) {
    unsigned const fragment = RtRudpFragmentSize(m_dwMtu, aPacket->m_Reliability);
    unsigned const length = aPacket->m_dwLength;
    aPacket->m_wSplitId = m_wNextSplitId++;
    // Rounds up: with fragments of 1000 bytes, 2000 bytes make 2 pieces and 2001 make 3.
    aPacket->m_wSplitCount = static_cast<uint16_t>((length - 1) / fragment + 1);
    std::deque<RtRudpPacket*>& queue = m_SendQueues[aPacket->m_cPriority];
    // The chain is detached first, because the loop hands it back to the pieces one fragment at a
    // time.
    CRtMessageBlock* rest = aPacket->m_pPayload;
    aPacket->m_pPayload = nullptr;
    aPacket->m_dwLength = 0;
    for (uint16_t index = 0; index < aPacket->m_wSplitCount; ++index) {
        RtRudpPacket* piece = index == 0 ? aPacket : m_Pool.Alloc();
        // The rest keeps the first fragment and the tail carries the remainder into the next
        // round; the last piece needs no cut.
        CRtMessageBlock* tail = index + 1 < aPacket->m_wSplitCount ? rest->Disjoint(fragment) : nullptr;
        bool const failed = !piece || (index + 1 < aPacket->m_wSplitCount && !tail);
        if (failed) {
            // What is left never leaves: it counts as released.
            m_dwBytesReleased += rest->GetChainedLength();
            rest->DestroyChained();
            if (tail) tail->DestroyChained();
            // The given packet is in the queue once round 0 succeeds, so it is freed only if that
            // round fails; in later rounds just the new piece is.
            if (piece && piece != aPacket) m_Pool.Free(piece);
            if (index == 0) m_Pool.Free(aPacket);
            return RT_ERROR_OUT_OF_MEMORY;
        }
        if (piece != aPacket) piece->CopyHeaderFrom(*aPacket);
        piece->m_wSplitIndex = index;
        piece->SetPayload(rest);
        queue.push_back(piece);
        rest = tail;
    }
    return RT_OK;
}

int CRtRudpEngine::RunSendCycle(uint64_t aNow) {
    if (m_bReleased) return RT_OK;
    if (aNow < m_LastCycleTime) m_LastCycleTime = aNow;
    // The test against aNow also keeps the unsigned subtraction below from wrapping if the clock
    // has gone back.
    if (!m_ResendMap.empty() && m_NoAckStart != 0 && m_NoAckStart < aNow) {
        uint64_t const waited = aNow - m_NoAckStart;
        if (waited > kLongNoAckUs) {
            // A wait of 6 s sets the interval to 6 s, so a silent peer is sent to less and less
            // often. The next round-trip update replaces this value.
            m_ResendIntervalUs = static_cast<int64_t>(std::min<uint64_t>(waited, kMaxResendIntervalUs));
            if (waited > CONNECTION_TIMEOUT_US) {
                RT_RUDP_WARNING_TRACE("CRtRudpConn::RunSendCycle, connection lost! Long time no ack! this="
                                      << static_cast<void const*>(m_pSink));
                return RT_RUDP_REASON_CONNECTION_LOST;
            }
        }
    }
    // Flushed first, so that messages buffered since the last cycle can leave in this one.
    FlushSendRing();
    int rv = UpdateSending(aNow, true);
    // Sending can release bytes too, through unreliable packets written and resends given up, so a
    // blocked sender may be due its notice.
    if (rv == RT_OK) CheckOnSend();
    return rv;
}

int CRtRudpEngine::UpdateSending(uint64_t aNow, bool aWithResends) {
    if (m_bReleased) return RT_OK;
    // This becomes the "now" of datagrams received until the next call.
    m_LastCycleTime = aNow;
    double budget = kSendBudgetBits;
    // The failed datagram is still in m_OutStream, which GenerateDatagram would reset. It has to
    // go first, as its unreliable packets have already been freed and exist nowhere else.
    if (m_bDatagramPending) {
        int rv = SendDatagram();
        if (rv != RT_OK) {
            RT_RUDP_WARNING_TRACE("CRtRudpConn::UpdateSending 1, SendBitStream fail! rv=" << rv);
            return rv;
        }
    }
    // Another datagram is begun only while more than a full MTU of budget is left, so a single one
    // cannot overdraw it by its own bits.
    while (budget > m_dwMtu * 8.0) {
        size_t bits = GenerateDatagram(aNow, aWithResends);
        if (bits == 0) return RT_OK;
        budget -= static_cast<double>(bits + kDatagramOverheadBits);
        int rv = SendDatagram();
        if (rv != RT_OK) {
            RT_RUDP_WARNING_TRACE("CRtRudpConn::UpdateSending 2, SendBitStream fail! rv=" << rv);
            return rv;
        }
    }
    return RT_OK;
}

int CRtRudpEngine::SendDatagram() {
    // Set before the call and cleared only on success, so any failure leaves the datagram waiting
    // for the next UpdateSending.
    m_bDatagramPending = true;
    unsigned const size = static_cast<unsigned>(m_OutStream.GetNumberOfBytesUsed());
    CRtMessageBlock datagram(size, reinterpret_cast<char const*>(m_OutStream.GetData()), 0, size);
    int rv = m_pSink->SendRudpDatagram(datagram);
    if (rv == RT_OK) m_bDatagramPending = false;
    return rv;
}

// Returns 0 when there was nothing to write, which ends the sending loop. That works because the
// leading acknowledgement bit is written only together with acknowledgements or a first packet.
size_t CRtRudpEngine::GenerateDatagram(uint64_t aNow, bool aWithResends) {
    m_OutStream.Reset();
    m_bHasAcksBitWritten = false;
    WriteAcks();
    // When a due resend does not fit, new packets are held back as well, so they cannot fill the
    // datagrams ahead of it.
    if (!aWithResends || WriteResends(aNow)) WriteNewPackets(aNow);
    return m_OutStream.GetNumberOfBitsUsed();
}

void CRtRudpEngine::WriteAcks() {
    if (m_AckList.IsEmpty()) return;
    // Returning here writes no bit; if a packet follows, WritePacket puts the false bit in front
    // of it.
    if (GetBufferedBytes() == 0 && m_bAcksSentLast) {
        // Nothing of our own outstanding: acknowledgements ride on every other datagram only.
        m_bAcksSentLast = false;
        return;
    }
    m_bAcksSentLast = true;
    m_OutStream.WriteBit(true);
    m_bHasAcksBitWritten = true;
    m_AckList.Write(m_OutStream, m_dwMtu);
}

// False when the datagram is full.
bool CRtRudpEngine::WriteResends(uint64_t aNow) {
    // The queue is kept by last transmission and all packets share one interval, so the scan can
    // stop at the first packet that is not yet due.
    while (!m_ResendQueue.empty()) {
        RtRudpPacket* packet = m_ResendQueue.front();
        // Zero is the mark ApplyAcks leaves on an acknowledged packet. It is already out of the
        // map and its payload is released, so only the packet itself remains to be freed.
        if (packet->m_LastSendTime == 0) {
            m_ResendQueue.pop_front();
            m_Pool.Free(packet);
            continue;
        }
        if (!(packet->m_LastSendTime + static_cast<uint64_t>(m_ResendIntervalUs) < aNow)) return true;
        // Tested only once the packet is due, so the last transmission also gets a full interval
        // to be acknowledged. A budget of 2 allows the first send and two resends, and the next
        // due time drops the packet.
        if (packet->m_nResendBudget == 0) {
            m_ResendQueue.pop_front();
            DropResend(packet);
            continue;
        }
        if (!Fits(*packet)) return false;
        // Counted down only when it really goes again.
        if (packet->m_nResendBudget > 0) --packet->m_nResendBudget;
        m_ResendQueue.pop_front();
        WritePacket(*packet);
        packet->m_LastSendTime = aNow;
        // Going to the back with the newest send time keeps the queue sorted.
        m_ResendQueue.push_back(packet);
    }
    return true;
}

// The caller must already have taken the packet off the resend queue, or a freed pointer would
// stay there.
void CRtRudpEngine::DropResend(RtRudpPacket* aPacket) {
    ++m_wSendDrops;
    m_dwBytesReleased += aPacket->ReleasePayload();
    m_ResendMap.erase(aPacket->m_wPacketNo);
    m_Pool.Free(aPacket);
    // With nothing left to acknowledge the wait must end, or an idle connection would later be
    // taken for lost.
    if (m_ResendMap.empty()) m_NoAckStart = 0;
}

void CRtRudpEngine::WriteNewPackets(uint64_t aNow) {
    // Queue 0 is served first. When the front packet of a queue does not fit, the next queue is
    // tried, so a smaller packet of a later queue may use the remaining room.
    for (std::deque<RtRudpPacket*>& queue : m_SendQueues) {
        while (!queue.empty() && Fits(*queue.front())) {
            RtRudpPacket* packet = queue.front();
            queue.pop_front();
            if (!RtRudpIsReliable(packet->m_Reliability)) {
                WritePacket(*packet);
                // No acknowledgement will come for an unreliable packet, so its bytes count as
                // released as soon as it is written.
                m_dwBytesReleased += packet->ReleasePayload();
                m_Pool.Free(packet);
                continue;
            }
            // The number is given at the first write, not at queueing, so numbers follow the order
            // of sending across all priorities. A resend keeps its number.
            packet->m_wPacketNo = m_wNextPacketNo++;
            WritePacket(*packet);
            packet->m_CreationTime = aNow;
            packet->m_LastSendTime = aNow;
            m_ResendMap[packet->m_wPacketNo] = packet;
            m_ResendQueue.push_back(packet);
            // Only the first outstanding packet starts the wait; later sends must not push it
            // forward, or a dead link would go unnoticed while data keeps coming.
            if (m_NoAckStart == 0) m_NoAckStart = aNow;
        }
    }
}

bool CRtRudpEngine::Fits(RtRudpPacket const& aPacket) const {
    size_t const limit = static_cast<size_t>(m_dwMtu - RT_RUDP_IP_UDP_HEADER_SIZE) * 8;
    return m_OutStream.GetNumberOfBitsUsed() + RtRudpHeaderBits(aPacket.m_Reliability, aPacket.IsSplit()) +
               8 * static_cast<size_t>(aPacket.m_dwLength) <=
           limit;
}

void CRtRudpEngine::WritePacket(RtRudpPacket const& aPacket) {
    // The first bit of a datagram tells whether acknowledgements follow, so it must be written
    // once before the first packet.
    if (!m_bHasAcksBitWritten) {
        m_OutStream.WriteBit(false);
        m_bHasAcksBitWritten = true;
    }
    aPacket.Write(m_OutStream);
}

void CRtRudpEngine::CheckOnSend() {
    if (!m_bBlocked || GetBufferedBytes() >= m_dwMaxSendBuffer) return;
    // Cleared before the call, so that the sink can send again from within OnRudpSendReady; a
    // refusal there blocks anew.
    m_bBlocked = false;
    m_pSink->OnRudpSendReady();
}

// ---- receiving ----

void CRtRudpEngine::OnReceive_i(CRtMessageBlock& aDatagram) {
    if (m_bReleased) return;
    if (aDatagram.GetNext()) {
        RT_RUDP_ERROR_TRACE("CRtRudpConn::OnReceive_i, unexpected! chainlen="
                            << aDatagram.GetChainedLength() << " topLen=" << aDatagram.GetTopLevelLength());
        return;
    }
    // Counts as received even if the contents turn out to be unreadable.
    m_LastReceiveTime = m_LastCycleTime;
    uint64_t const now = m_LastCycleTime;
    CRtBitStream stream(reinterpret_cast<uint8_t const*>(aDatagram.GetTopLevelReadPtr()),
                        aDatagram.GetTopLevelLength());
    bool hasAcks = false;
    if (!stream.ReadBit(hasAcks)) return;
    if (hasAcks) {
        std::vector<RtRudpAckRange> ranges;
        // Packets follow directly behind the acknowledgements, so when these cannot be read the
        // start of the packets is unknown and the datagram is dropped.
        if (!CRtRudpAckList::Read(stream, ranges)) {
            RT_RUDP_WARNING_TRACE("CRtRudpConn::OnReceive_i, invalid acknowledgements! len="
                                  << aDatagram.GetTopLevelLength()
                                  << " this=" << static_cast<void const*>(m_pSink));
            return;
        }
        ApplyAcks(ranges, now);
        // ApplyAcks may have called OnRudpSendReady, from which the connection can release the
        // engine.
        if (m_bReleased) return;
    }
    // Datagrams are sent in whole bytes, so fewer than 8 remaining bits can be padding and are not
    // read as a packet.
    while (stream.GetNumberOfUnreadBits() >= 8) {
        RtRudpPacket* packet = m_Pool.Alloc();
        if (!packet) return;
        RtRudpPacket::ReadResult result = packet->Read(stream, m_pSink);
        if (result != RtRudpPacket::READ_OK) {
            m_Pool.Free(packet);
            // A failed read leaves no known start for the next packet and ends the datagram; other
            // results skip just this packet.
            if (result == RtRudpPacket::READ_FAILED) return;
            continue;
        }
        ProcessPacket(packet, now);
        if (m_bReleased) return;
    }
}

// Frees the acknowledged packets' payloads, takes round-trip samples from them and restarts the
// wait for the next acknowledgement.
void CRtRudpEngine::ApplyAcks(std::vector<RtRudpAckRange> const& aRanges, uint64_t aNow) {
    // The current round-trip time counts as the first sample.
    int64_t sum = m_RttMs;
    unsigned samples = 1;
    for (RtRudpAckRange const& range : aRanges) {
        // Only the numbers still awaited are visited, however wide the range.
        auto it = m_ResendMap.lower_bound(range.m_wMin);
        while (it != m_ResendMap.end() && it->first <= range.m_wMax) {
            RtRudpPacket* packet = it->second;
            it = m_ResendMap.erase(it);
            m_dwBytesReleased += packet->ReleasePayload();
            int64_t sample =
                (static_cast<int64_t>(aNow) - static_cast<int64_t>(packet->m_LastSendTime)) / 1000;
            // The packet is still somewhere in the resend queue, so it cannot be freed here; the
            // zero makes WriteResends free it on reaching it.
            packet->m_LastSendTime = 0;
            // Keeps outliers out of the average: at a round trip of 100 ms, samples of 1 to 299 ms
            // count and 300 does not.
            if (sample > 0 && sample < 3 * m_RttMs) {
                sum += sample;
                ++samples;
            }
        }
        // Runs for each range, including one that matched no awaited packet: hearing from the peer
        // is enough to restart the wait.
        m_NoAckStart = m_ResendMap.empty() ? 0 : aNow;
    }
    if (samples > 1) UpdateRtt(sum, samples);
    // Comes last because the sink may release the engine in the call.
    CheckOnSend();
}

void CRtRudpEngine::UpdateRtt(int64_t aSum, unsigned aSamples) {
    // With a current value of 100 ms and samples of 50 and 60, 210 / 3 gives 70 ms and a resend
    // interval of 210000 us. The limits of 30 and 1500 ms keep the interval between 90 ms and 3 s.
    m_RttMs = std::min(std::max(aSum / static_cast<int64_t>(aSamples), kMinRttMs), kMaxRttMs);
    m_ResendIntervalUs = ResendIntervalForRtt(m_RttMs);
}

void CRtRudpEngine::ProcessPacket(RtRudpPacket* aPacket, uint64_t aNow) {
    if (RtRudpIsReliable(aPacket->m_Reliability)) {
        // Acknowledged again even as a duplicate, so that the sender stops resending it.
        m_AckList.Insert(aPacket->m_wPacketNo);
        unsigned dropped = 0;
        bool fresh = m_Window.Accept(aPacket->m_wPacketNo, aNow, dropped);
        // Drops the window reports add up here until TakeReceiveDrops collects them.
        m_wReceiveDrops = static_cast<uint16_t>(m_wReceiveDrops + dropped);
        if (!fresh) {
            FreePacket(aPacket);
            return;
        }
    }
    if (aPacket->IsSplit()) m_SplitList.RemoveStaleUnreliable(aNow);
    switch (aPacket->m_Reliability) {
        case RTRUDP_UNRELIABLE_SEQUENCED:
        case RTRUDP_RELIABLE_SEQUENCED:
            ProcessSequenced(aPacket, aNow);
            return;
        case RTRUDP_RELIABLE_ORDERED:
            // The split list keeps the fragment and gives back null until the message is whole;
            // from then on the joined packet is the one to process.
            if (aPacket->IsSplit() && !(aPacket = m_SplitList.Add(aPacket, aNow))) return;
            ProcessOrdered(aPacket);
            return;
        default:
            if (aPacket->IsSplit() && !(aPacket = m_SplitList.Add(aPacket, aNow))) return;
            Handle(aPacket);
            return;
    }
}

void CRtRudpEngine::ProcessSequenced(RtRudpPacket* aPacket, uint64_t aNow) {
    COrderingChannel& channel = m_Channels[aPacket->m_cChannel];
    // Checked before joining too, so fragments of an outdated message are not collected for
    // nothing.
    if (IsOlder(aPacket->m_wOrderingIndex, channel.m_wSequencedRead)) {
        FreePacket(aPacket);
        return;
    }
    if (aPacket->IsSplit() && !(aPacket = m_SplitList.Add(aPacket, aNow))) return;
    // A newer packet may have been handled while this one was being joined.
    if (IsOlder(aPacket->m_wOrderingIndex, channel.m_wSequencedRead)) {
        FreePacket(aPacket);
        return;
    }
    // Numbers in between are skipped, not awaited: if 5 is next and 7 arrives, the index moves to
    // 8 and a late 6 is dropped.
    channel.m_wSequencedRead = static_cast<uint16_t>(aPacket->m_wOrderingIndex + 1);
    Handle(aPacket);
}

// Delivers strictly by index. While 3 is awaited, 4 and 5 are held; when 3 arrives, all three are
// handled in a row and 6 is awaited.
void CRtRudpEngine::ProcessOrdered(RtRudpPacket* aPacket) {
    COrderingChannel& channel = m_Channels[aPacket->m_cChannel];
    if (aPacket->m_wOrderingIndex != channel.m_wOrderedRead) {
        HoldOrdered(channel, aPacket);
        return;
    }
    ++channel.m_wOrderedRead;
    Handle(aPacket);
    // Each Handle may end in Release, which empties the held map, so the flag is checked before
    // every further lookup.
    while (!m_bReleased) {
        auto next = channel.m_Held.find(channel.m_wOrderedRead);
        if (next == channel.m_Held.end()) return;
        RtRudpPacket* held = next->second;
        // Taken out of the map before it is handled; otherwise a Release from within the sink
        // would free it and Handle would free it again.
        channel.m_Held.erase(next);
        ++channel.m_wOrderedRead;
        Handle(held);
    }
}

void CRtRudpEngine::HoldOrdered(COrderingChannel& aChannel, RtRudpPacket* aPacket) {
    if (IsOlder(aPacket->m_wOrderingIndex, aChannel.m_wOrderedRead)) {
        RT_RUDP_ERROR_TRACE("CRtRudpConn::OnReceive_i, waitingOrderId "
                            << aChannel.m_wOrderedRead << " while getting " << aPacket->m_wOrderingIndex
                            << " waitingPacketId " << m_Window.GetBase() << " and getting "
                            << aPacket->m_wPacketNo);
        // Its turn has passed: held, it would come up again only when the index wraps.
        FreePacket(aPacket);
        return;
    }
    if (aChannel.m_Held.size() >= MAX_HELD_ORDERED) {
        ResetOrdered(aChannel, aPacket);
        return;
    }
    // If the index is already held, the first packet stays and the new one is freed.
    if (!aChannel.m_Held.emplace(aPacket->m_wOrderingIndex, aPacket).second) FreePacket(aPacket);
}

// Gives up waiting for the missing packet: everything held and the arriving packet are freed
// undelivered, and the channel goes on after the arriving one. Waiting for 10 when 9000 arrives,
// it next expects 9001, and a late 10 is then discarded as older.
void CRtRudpEngine::ResetOrdered(COrderingChannel& aChannel, RtRudpPacket* aPacket) {
    RT_RUDP_ERROR_TRACE("CRtRudpConn::OnReceive_i, too many out-of-ordered packets, channel reset! channel="
                        << static_cast<unsigned>(aPacket->m_cChannel)
                        << " size=" << static_cast<unsigned>(aChannel.m_Held.size()) << " waitingOrderId "
                        << aChannel.m_wOrderedRead << " this=" << static_cast<void const*>(m_pSink));
    for (auto& entry : aChannel.m_Held) FreePacket(entry.second);
    aChannel.m_Held.clear();
    aChannel.m_wOrderedRead = static_cast<uint16_t>(aPacket->m_wOrderingIndex + 1);
    FreePacket(aPacket);
}

// The sink only borrows the packet; it goes back to the pool as soon as the call returns, so no
// pointer to it may be kept.
void CRtRudpEngine::Handle(RtRudpPacket* aPacket) {
    m_pSink->HandleReceivedPacket(*aPacket);
    FreePacket(aPacket);
}

void CRtRudpEngine::FreePacket(RtRudpPacket* aPacket) {
    m_Pool.Free(aPacket);
}

// ---- state ----

bool CRtRudpEngine::TakeSentFlag() {
    bool sent = m_bSent;
    m_bSent = false;
    return sent;
}

// Reading also resets the count, so each call reports the drops since the one before.
uint16_t CRtRudpEngine::TakeReceiveDrops() {
    uint16_t drops = m_wReceiveDrops;
    m_wReceiveDrops = 0;
    return drops;
}

uint16_t CRtRudpEngine::TakeSendDrops() {
    uint16_t drops = m_wSendDrops;
    m_wSendDrops = 0;
    return drops;
}

size_t CRtRudpEngine::GetHeldOrderedCount(unsigned aChannel) const {
    return aChannel < RT_RUDP_CHANNEL_COUNT ? m_Channels[aChannel].m_Held.size() : 0;
}

void CRtRudpEngine::FreeAll(std::deque<RtRudpPacket*>& aQueue) {
    for (RtRudpPacket* packet : aQueue) m_Pool.Free(packet);
    aQueue.clear();
}

void CRtRudpEngine::Release() {
    if (m_bReleased) return;
    // Set first, so that a nested call returns at once and running loops see it after their sink
    // call.
    m_bReleased = true;
    for (CSendRecord& record : m_SendRing)
        if (record.m_pPayload) record.m_pPayload->DestroyChained();
    m_SendRing.clear();
    for (std::deque<RtRudpPacket*>& queue : m_SendQueues) FreeAll(queue);
    // Every packet of the resend map is also in the resend queue.
    FreeAll(m_ResendQueue);
    // Only cleared, since the queue pass has freed these packets; freeing through the map as well
    // would free them twice.
    m_ResendMap.clear();
    for (COrderingChannel& channel : m_Channels) {
        for (auto& entry : channel.m_Held) m_Pool.Free(entry.second);
        channel.m_Held.clear();
    }
    m_SplitList.Clear();
    // Trimmed after all packets are back, so those just returned fall under the limit too.
    m_Pool.Trim(RT_RUDP_POOL_MAX_FREE);
    m_AckList.Clear();
    m_Window.Clear();
    m_OutStream.Reset();
    // A datagram whose send failed is given up together with the stream that held it.
    m_bDatagramPending = false;
}
