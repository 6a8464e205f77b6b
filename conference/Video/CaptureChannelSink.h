// CaptureChannelSink: where a CaptureChannel hands each finished video RTP packet, with the
// priority the packet's frame carries.
#pragma once

// multiplier x NRI of the frame's first NAL unit (0 to 3), or 5 for every packet in slice mode.
enum SCALABILITY_PRIORITY {
    SCALABILITY_PRIORITY_DISCARDABLE = 0,
    SCALABILITY_PRIORITY_LOW = 1,
    SCALABILITY_PRIORITY_MEDIUM = 2,
    SCALABILITY_PRIORITY_HIGH = 3,
    SCALABILITY_PRIORITY_SLICE = 5
};

class CaptureChannelSink {
public:
    // Called synchronously on the encoding thread; aPacket is valid only during the call.
    virtual void SendVideoRtpPacket(const void* aPacket, int aLength, SCALABILITY_PRIORITY aPriority) = 0;

protected:
    ~CaptureChannelSink() = default;
};
