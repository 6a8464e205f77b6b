// Field helpers the share-data message bodies share: addresses in their two wire orders and the
// header-plus-body coding every message runs. Private to the messages.
#pragma once

#include "OrvoPduStream.h"
#include "RtByteStream.h"
#include "SDFileID.h"
#include "TransportAddress.h"

// host string, u16 port, u8 protocol (join, authentication and their answers).
inline COrvoPduWriter& WriteHostPortProtocol(COrvoPduWriter& aOs, TransportAddress const& aAddress) {
    return aOs << aAddress.ip << aAddress.port << static_cast<unsigned char>(aAddress.protocol);
}

inline COrvoPduReader& ReadHostPortProtocol(COrvoPduReader& aIs, TransportAddress& aAddress) {
    unsigned char protocol = 0;
    aIs >> aAddress.ip >> aAddress.port >> protocol;
    if (aIs.IsGood()) aAddress.protocol = static_cast<Net_Protocol_Type>(protocol);
    return aIs;
}

// u16 port, host string, u8 protocol (an owner record).
inline COrvoPduWriter& WritePortHostProtocol(COrvoPduWriter& aOs, TransportAddress const& aAddress) {
    return aOs << aAddress.port << aAddress.ip << static_cast<unsigned char>(aAddress.protocol);
}

inline COrvoPduReader& ReadPortHostProtocol(COrvoPduReader& aIs, TransportAddress& aAddress) {
    unsigned char protocol = 0;
    aIs >> aAddress.port >> aAddress.ip >> protocol;
    if (aIs.IsGood()) aAddress.protocol = static_cast<Net_Protocol_Type>(protocol);
    return aIs;
}

// Either order: the host string, two bytes of port and one of protocol.
inline int AddressLength(TransportAddress const& aAddress) {
    return COrvoPduWriter::StringLength(aAddress.ip) + 3;
}

// A file identifier as a record of the writer and reader: u32, u16, u16, then 8 raw bytes.
class CSDFileIDOut {
public:
    explicit CSDFileIDOut(GUID const& aId) : m_Id(aId) {}
    int Encode(CRtMessageBlock& aMb) const {
        CRtByteStreamIntel os(aMb);
        os << m_Id;
        return os.IsGood() ? RT_OK : RT_ERROR_FAILURE;
    }

private:
    GUID const& m_Id;
};

class CSDFileIDIn {
public:
    explicit CSDFileIDIn(GUID& aId) : m_Id(aId) {}
    int Decode(CRtMessageBlock& aMb) {
        CRtByteStreamIntel is(aMb);
        is >> m_Id;
        return is.IsGood() ? RT_OK : RT_ERROR_FAILURE;
    }

private:
    GUID& m_Id;
};

enum { SD_FILE_ID_LENGTH = 16 };
