/*
 * Writes and reads channels and channel updates. An update nests a whole channel, so a change to
 * the channel's layout changes both messages, and each GetLength must follow its Encode.
 */
#include "OrvoChannel.h"

#include "OrvoPduStream.h"

int COrvoChannel::GetLength() const {
    return 2 * COrvoSID::WIRE_LENGTH + 1 + 4 + COrvoPduWriter::StringLength(m_name);
}

int COrvoChannel::Encode(CRtMessageBlock& aBlock) const {
    COrvoPduWriter writer(aBlock);
    writer << m_ownerId << m_channelId << m_type << m_dwReserved << m_name;
    return writer.GetResult();
}

int COrvoChannel::Decode(CRtMessageBlock& aBlock) {
    COrvoPduReader reader(aBlock);
    reader >> m_ownerId >> m_channelId >> m_type >> m_dwReserved >> m_name;
    return reader.GetResult();
}

int CUpdateChannel::GetLength() const {
    return m_channel.GetLength() + COrvoSID::WIRE_LENGTH + 1;
}

int CUpdateChannel::Encode(CRtMessageBlock& aBlock) const {
    COrvoPduWriter writer(aBlock);
    // The int travels as one byte: 0 to 255 survive, while 256 would arrive as 0.
    writer << m_channel << m_requester << static_cast<unsigned char>(m_nUpdateType);
    return writer.GetResult();
}

int CUpdateChannel::Decode(CRtMessageBlock& aBlock) {
    COrvoPduReader reader(aBlock);
    unsigned char updateType = 0;
    reader >> m_channel >> m_requester >> updateType;
    // A failed read keeps the previous update type.
    if (reader.IsGood()) m_nUpdateType = updateType;
    return reader.GetResult();
}
