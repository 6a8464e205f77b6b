// VideoPacket: one video RTP payload with the header values it will travel with; used by the
// packetiser to build packets and by the receiver as a ring slot.
#pragma once

#include <stdint.h>

class VideoPacket {
public:
    enum {
        MAX_PAYLOAD_SIZE = 2000,          // room of the payload
        MAX_RECEIVED_PAYLOAD_SIZE = 1500  // limit of the receiving side's SetPayloadPtr
    };

    VideoPacket();

    // Sending side: replaces the payload when aLength is at most MAX_PAYLOAD_SIZE, else nothing happens.
    void SetPayloadPtr(unsigned char const* aBytes, unsigned int aLength);
    // Receiving side: replaces the payload when aLength is at most MAX_RECEIVED_PAYLOAD_SIZE;
    // a longer one leaves the packet empty. Pass an unsigned long length to pick this form.
    void SetPayloadPtr(unsigned char const* aBytes, unsigned long aLength);
    // Appends when aLength is nonzero and the total stays within MAX_PAYLOAD_SIZE.
    void AddData(unsigned char const* aBytes, unsigned int aLength);
    void ClearPayload() { m_dwPayloadLength = 0; }

    unsigned char const* GetPayloadPtr() const { return m_payload; }
    uint32_t GetPayloadLength() const { return m_dwPayloadLength; }

    void SetExtension(uint32_t aExtension) { m_dwExtension = aExtension; }
    uint32_t GetExtension() const { return m_dwExtension; }
    void SetTimestamp(uint32_t aTimestamp) { m_dwTimestamp = aTimestamp; }
    uint32_t GetTimestamp() const { return m_dwTimestamp; }
    void SetSequenceNumber(uint16_t aSequence) { m_wSequence = aSequence; }
    uint16_t GetSequenceNumber() const { return m_wSequence; }
    void SetPriority(uint16_t aPriority) { m_wPriority = aPriority; }
    uint16_t GetPriority() const { return m_wPriority; }
    void SetMarker(int aMarker) { m_nMarker = aMarker; }
    int GetMarker() const { return m_nMarker; }

private:
    void Replace(unsigned char const* aBytes, uint32_t aLength);

    uint32_t m_dwPayloadLength;
    uint32_t m_dwExtension;
    uint32_t m_dwTimestamp;
    uint16_t m_wSequence;
    uint16_t m_wPriority;
    int m_nMarker;
    unsigned char m_payload[MAX_PAYLOAD_SIZE];
};
