/*
 * Turns a family of request and reply messages, types 10101 to 10118, into wire bytes and back.
 * CGcClientPduDecoder looks at the type at the front of a block, finds it in a table and has the
 * matching class made and decoded. A message writes its base part first, then its own fields in a
 * fixed order; Decode reads them in that same order and GetLength adds up their sizes, so these
 * three methods have to change together. Messages that share a layout derive from one another and
 * pass their own type up to the base. Reads and writes run in a chain, and a failure comes out at
 * the end through GetResult.
 */
#include "GcPdu.h"

#include <algorithm>
#include <new>

#include "OrvoPduStream.h"
#include "RtLog.h"

namespace {

// Wire sizes for the GetLength sums, which are kept by hand: a field added to an Encode needs its
// size added there too. USER_LENGTH is the size of a whole CCmUserID.
enum { U16_LENGTH = 2, U32_LENGTH = 4, USER_LENGTH = 8 };

// Addresses travel with or without their u32 protocol, as each message says.
enum AddressForm { WITHOUT_PROTOCOL, WITH_PROTOCOL };

// The port goes before the ip, and the optional protocol comes last, so both forms start with the
// same bytes.
void WriteAddress(COrvoPduWriter& aOs, TransportAddress const& aAddress, AddressForm aForm) {
    aOs << aAddress.port << aAddress.ip;
    // The cast picks the four-byte form of the stream operator, which is what AddressLength counts
    // with U32_LENGTH.
    if (aForm == WITH_PROTOCOL) aOs << static_cast<unsigned>(aAddress.protocol);
}

// The whole address is replaced; without a protocol on the wire it reads NET_PROTOCOL_NONE.
void ReadAddress(COrvoPduReader& aIs, TransportAddress& aAddress, AddressForm aForm) {
    // The fields are read into a local first, so a read that fails halfway leaves the caller's
    // address as it was, not with a new port beside an old ip.
    TransportAddress address;
    unsigned protocol = NET_PROTOCOL_NONE;
    aIs >> address.port >> address.ip;
    if (aForm == WITH_PROTOCOL) aIs >> protocol;
    address.protocol = static_cast<Net_Protocol_Type>(protocol);
    if (aIs.IsGood()) aAddress = address;
}

// The form has to be the one given to WriteAddress for the same field. With a protocol the sum is
// 2 + ip string + 4, without one it is 2 + ip string.
int AddressLength(TransportAddress const& aAddress, AddressForm aForm) {
    return U16_LENGTH + COrvoPduWriter::StringLength(aAddress.ip) + (aForm == WITH_PROTOCOL ? U32_LENGTH : 0);
}

// A u32 count, then the entries.
template <class ItemT, class WriteT>
void WriteList(COrvoPduWriter& aOs, std::vector<ItemT> const& aList, WriteT aWrite) {
    // The count is written even for an empty list, as a zero, because ReadList expects it before
    // anything else.
    aOs << static_cast<unsigned>(aList.size());
    for (ItemT const& item : aList) aWrite(aOs, item);
}

// The list is cleared first; a count that aMinItemLength-byte entries could not fill from the
// bytes left fails before the list grows.
template <class ItemT, class ReadT>
void ReadList(COrvoPduReader& aIs, std::vector<ItemT>& aList, unsigned aMinItemLength, ReadT aRead) {
    unsigned count = 0;
    aIs >> count;
    // Clearing comes before the count check, so a refused count leaves an empty list and not the
    // entries of an earlier decode.
    aList.clear();
    // The count comes from the wire and must not drive the loop unchecked. For example, with a
    // minimum of 10 bytes an entry and 40 bytes left, a count of 5 cannot be met and is refused
    // here.
    if (!aIs.CountFits(count, aMinItemLength)) return;
    // aMinItemLength is only a lower bound, so longer entries can still use up the bytes early;
    // the loop then stops at the first failed read instead of running on to the count.
    for (unsigned i = 0; i < count && aIs.IsGood(); ++i) {
        ItemT item;
        aRead(aIs, item);
        // Only an entry that was read in full is kept. After a failure in the third entry the list
        // holds the first two, so callers have to go by the result and not by the list size.
        if (aIs.IsGood()) aList.push_back(item);
    }
}

// Fixes the form so that the function has the two-argument shape WriteList calls. It also writes
// single server addresses, which keeps them in the same format as the list entries.
void WriteServerAddress(COrvoPduWriter& aOs, TransportAddress const& aAddress) {
    WriteAddress(aOs, aAddress, WITH_PROTOCOL);
}
// The reading partner of WriteServerAddress; both must name the same form or every field after the
// address would shift by four bytes.
void ReadServerAddress(COrvoPduReader& aIs, TransportAddress& aAddress) {
    ReadAddress(aIs, aAddress, WITH_PROTOCOL);
}

// Both halves are strings, and their order has to match ReadPingServer.
void WritePingServer(COrvoPduWriter& aOs, PingServerInfo const& aServer) {
    aOs << aServer.first << aServer.second;
}
void ReadPingServer(COrvoPduReader& aIs, PingServerInfo& aServer) {
    aIs >> aServer.first >> aServer.second;
}

// The decoder's table.
struct CGcPduEntry {
    unsigned short m_wType;
    CGcPduBase* (*m_pfnCreate)();  // null when out of memory
};

// Gives each class a plain function with one common signature, so that the table can hold a
// pointer to it.
template <class PduT>
CGcPduBase* CreatePdu() {
    // The nothrow form turns an allocation failure into null, as the table promises, instead of an
    // exception. No arguments are passed, so a class listed in the table must be constructible
    // without them.
    return new (std::nothrow) PduT;
}

// The type defaults to the class's own PDU_TYPE. Passing another one lets a single class serve two
// types, as CGcClientPduCpRspn_MultiAddress does for 10108 and 10110; CreatePdu is not told which,
// so that object starts out with PDU_TYPE in both cases.
template <class PduT>
constexpr CGcPduEntry Entry(unsigned short aType = PduT::PDU_TYPE) {
    return CGcPduEntry{aType, &CreatePdu<PduT>};
}

// The order is for the reader only, since FindEntry compares types and does not index. A new
// message needs an entry here before DecodePdu can build it.
CGcPduEntry const kTypes[] = {
    Entry<CGcClientPduCpRqst>(),
    Entry<CGcClientPduCpRspn>(),
    Entry<CGcClientPduImPingRqst>(),
    Entry<CGcClientPduImPingRspn>(),
    Entry<CGcClientPduQyPingRqst>(),
    Entry<CGcClientPduQyPingRspn>(),
    Entry<CGcClientPduCpRqst_MultiAddress>(),
    Entry<CGcClientPduCpRspn_MultiAddress>(),
    Entry<CGcClientPduCpRqst_BoxVersion>(),
    Entry<CGcClientPduCpRspn_MultiAddress>(CGcClientPduCpRspn_MultiAddress::SECOND_PDU_TYPE),
    Entry<CGcClientPduConfPingRqst>(),
    Entry<CGcClientPduConfPingRspn>(),
    Entry<CGcClientPduSDGroupPingRqst>(),
    Entry<CGcClientPduSDGroupPingRspn>(),
    Entry<CGcClientPduGetClientPublicAddressRqst>(),
    Entry<CGcClientPduGetClientPublicAddressRspn>(),
    Entry<CGcClientPduGetPingServerAddressRqst>(),
    Entry<CGcClientPduGetPingServerAddressRspn>(),
};
// Catches a type added to the family without an entry: 10118 - 10101 + 1 makes 18, the number of
// rows above. Only the number is compared, so the types in the rows still have to be distinct.
static_assert(sizeof(kTypes) / sizeof(kTypes[0]) == CGcPduBase::LAST_TYPE - CGcPduBase::FIRST_TYPE + 1,
              "one entry per type of the family");

// A linear search over the constant table. The result points into that table, so it stays valid
// and is not to be freed; null means the type is unknown.
CGcPduEntry const* FindEntry(unsigned short aType) {
    auto entry = std::find_if(std::begin(kTypes), std::end(kTypes),
                              [aType](CGcPduEntry const& aEntry) { return aEntry.m_wType == aType; });
    return entry != std::end(kTypes) ? entry : nullptr;
}

}  // namespace

// Works in two steps: the type alone picks the class, then the new object decodes the block from
// its base part on. The out pointer is cleared first, so an unknown type leaves the caller with
// null and RT_ERROR_NO_SUCH_PDU.
int CGcClientPduDecoder::DecodePdu(CRtMessageBlock& aMb, CGcPduBase*& aPdu) {
    aPdu = nullptr;
    unsigned short type = 0;  // a block too short for the type is an unknown type
    // The result is not needed: type keeps its zero when nothing could be read, and zero is in no
    // table row, so the lookup below reports the error.
    CGcPduBase::PeekType(aMb, type);
    CGcPduEntry const* entry = FindEntry(type);
    if (!entry) {
        RT_WARNING_TRACE("CGcClientPduDecoder::DecodePdu, unknown pdu type! type=" << type);
        return RT_ERROR_NO_SUCH_PDU;
    }
    return CreateAndDecodePdu(entry->m_pfnCreate, aMb, aPdu);
}

// Records

int IspPingServersInfo::GetLength() const {
    // U32_LENGTH is the server count that WriteList puts before the entries; it is there even when
    // the list is empty.
    int length = COrvoPduWriter::StringLength(isp) + U32_LENGTH;
    for (PingServerInfo const& server : servers)
        length += COrvoPduWriter::StringLength(server.first) + COrvoPduWriter::StringLength(server.second);
    return length;
}

// Starts with a fresh writer because this is a record inside a message and has no base part of its
// own.
int IspPingServersInfo::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb);
    os << isp;
    WriteList(os, servers, &WritePingServer);
    return os.GetResult();
}

int IspPingServersInfo::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> isp;
    // MIN_SERVER_LENGTH must not be larger than the smallest server entry that can be written, or
    // ReadList would refuse valid short lists.
    ReadList(is, servers, MIN_SERVER_LENGTH, &ReadPingServer);
    return is.GetResult();
}

// The terms follow the order of Encode, which makes them easy to check against it. 3 * U32_LENGTH
// stands for m_dwWord4 to m_dwWord6. The fixed fields come to 38 bytes (2 + 8 + 4 + 2 + 12 + 4 + 2
// + 4), and the seven strings are added to that.
int CGcCpRqstBody::GetLength() const {
    return U16_LENGTH + COrvoPduWriter::StringLength(m_strText1) + COrvoPduWriter::StringLength(m_strText2) +
           COrvoPduWriter::StringLength(m_strText3) + COrvoPduWriter::StringLength(m_strText4) + USER_LENGTH +
           COrvoPduWriter::StringLength(m_strText5) + U32_LENGTH + U16_LENGTH + 3 * U32_LENGTH +
           COrvoPduWriter::StringLength(m_strText6) + COrvoPduWriter::StringLength(m_strText7) + U32_LENGTH +
           U16_LENGTH + U32_LENGTH;
}

// The order here is the wire format, not the numbering: m_userID sits between the fourth and fifth
// strings, and words of two and four bytes are mixed. Changing the type of a member changes the
// bytes as well.
int CGcCpRqstBody::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb);
    os << m_wWord1 << m_strText1 << m_strText2 << m_strText3 << m_strText4 << m_userID << m_strText5
       << m_nWord2 << m_wWord3 << m_dwWord4 << m_dwWord5 << m_dwWord6 << m_strText6 << m_strText7 << m_dwWord7
       << m_wWord8 << m_dwWord9;
    return os.GetResult();
}

// Writes straight into the members, so after a failure the earlier fields may already hold new
// values while later ones are old. The body is usable only when the result is a success.
int CGcCpRqstBody::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb);
    is >> m_wWord1 >> m_strText1 >> m_strText2 >> m_strText3 >> m_strText4 >> m_userID >> m_strText5 >>
        m_nWord2 >> m_wWord3 >> m_dwWord4 >> m_dwWord5 >> m_dwWord6 >> m_strText6 >> m_strText7 >>
        m_dwWord7 >> m_wWord8 >> m_dwWord9;
    return is.GetResult();
}

// 10101, 10107

CGcClientPduCpRqst::CGcClientPduCpRqst() : CGcPduBase(PDU_TYPE) {}

CGcClientPduCpRqst::CGcClientPduCpRqst(CGcCpRqstBody const& aBody) : CGcClientPduCpRqst(PDU_TYPE, aBody) {}

// Takes the type as an argument so that the derived requests, which carry the same body, can put
// their own type into the base.
CGcClientPduCpRqst::CGcClientPduCpRqst(unsigned short aType, CGcCpRqstBody const& aBody)
    : CGcPduBase(aType), m_body(aBody) {}

int CGcClientPduCpRqst::Encode(CRtMessageBlock& aMb) const {
    // The base part is encoded while the constructor's arguments are evaluated, so it is in the
    // block before any field. Its result is handed to the writer, which lets the method end with a
    // single GetResult. The other messages follow the same pattern.
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_body;
    return os.GetResult();
}

int CGcClientPduCpRqst::Decode(CRtMessageBlock& aMb) {
    int rv = CGcPduBase::Decode(aMb);
    // The base result is tested here because DecodeBody takes only the block and has no way to
    // learn of an earlier failure.
    return RT_SUCCEEDED(rv) ? DecodeBody(aMb) : rv;
}

int CGcClientPduCpRqst::GetLength() const {
    return CGcPduBase::GetLength() + m_body.GetLength();
}

// Reads the body alone, so the base part must already have been taken from the block.
int CGcClientPduCpRqst::DecodeBody(CRtMessageBlock& aMb) {
    return m_body.Decode(aMb);
}

// Passes an empty body only to reach the constructor that accepts a type. Encode, Decode and
// GetLength are inherited, so 10107 has the layout of 10101.
CGcClientPduCpRqst_MultiAddress::CGcClientPduCpRqst_MultiAddress()
    : CGcClientPduCpRqst(PDU_TYPE, CGcCpRqstBody()) {}

CGcClientPduCpRqst_MultiAddress::CGcClientPduCpRqst_MultiAddress(CGcCpRqstBody const& aBody)
    : CGcClientPduCpRqst(PDU_TYPE, aBody) {}

// 10102

CGcClientPduCpRspn::CGcClientPduCpRspn() : CGcPduBase(PDU_TYPE), m_result(0) {}

CGcClientPduCpRspn::CGcClientPduCpRspn(CRtString const& aText1, CRtString const& aText2,
                                       TransportAddress const& aFirst, TransportAddress const& aSecond,
                                       int aResult)
    : CGcPduBase(PDU_TYPE),
      m_strText1(aText1),
      m_strText2(aText2),
      m_firstAddress(aFirst),
      m_secondAddress(aSecond),
      m_result(aResult) {}

// Both addresses carry their protocol here, unlike those in the ping replies 10104 and 10106, so
// the address code of the two replies cannot be swapped.
int CGcClientPduCpRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_strText1 << m_strText2;
    WriteAddress(os, m_firstAddress, WITH_PROTOCOL);
    WriteAddress(os, m_secondAddress, WITH_PROTOCOL);
    os << m_result;
    return os.GetResult();
}

int CGcClientPduCpRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcPduBase::Decode(aMb));
    is >> m_strText1 >> m_strText2;
    ReadAddress(is, m_firstAddress, WITH_PROTOCOL);
    ReadAddress(is, m_secondAddress, WITH_PROTOCOL);
    is >> m_result;
    return is.GetResult();
}

// The closing U32_LENGTH is m_result; each protocol is already counted inside AddressLength.
int CGcClientPduCpRspn::GetLength() const {
    return CGcPduBase::GetLength() + COrvoPduWriter::StringLength(m_strText1) +
           COrvoPduWriter::StringLength(m_strText2) + AddressLength(m_firstAddress, WITH_PROTOCOL) +
           AddressLength(m_secondAddress, WITH_PROTOCOL) + U32_LENGTH;
}

// 10103, 10105

CGcClientPduImPingRqst::CGcClientPduImPingRqst() : CGcPduBase(PDU_TYPE) {}

CGcClientPduImPingRqst::CGcClientPduImPingRqst(CRtString const& aClusterId, CCmUserID const& aUserId)
    : CGcClientPduImPingRqst(PDU_TYPE, aClusterId, aUserId) {}

// Shared with CGcClientPduQyPingRqst, which differs from this request in nothing but the type it
// hands over.
CGcClientPduImPingRqst::CGcClientPduImPingRqst(unsigned short aType, CRtString const& aClusterId,
                                               CCmUserID const& aUserId)
    : CGcPduBase(aType), m_clusterID(aClusterId), m_userID(aUserId) {}

int CGcClientPduImPingRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_clusterID << m_userID;
    return os.GetResult();
}

int CGcClientPduImPingRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcPduBase::Decode(aMb));
    is >> m_clusterID >> m_userID;
    return is.GetResult();
}

int CGcClientPduImPingRqst::GetLength() const {
    return CGcPduBase::GetLength() + COrvoPduWriter::StringLength(m_clusterID) + USER_LENGTH;
}

// PDU_TYPE names this class's own constant, which hides the parent's. Delegating to the parent's
// default constructor instead would mark the message as 10103.
CGcClientPduQyPingRqst::CGcClientPduQyPingRqst()
    : CGcClientPduImPingRqst(PDU_TYPE, CRtString(), CCmUserID()) {}

CGcClientPduQyPingRqst::CGcClientPduQyPingRqst(CRtString const& aClusterId, CCmUserID const& aUserId)
    : CGcClientPduImPingRqst(PDU_TYPE, aClusterId, aUserId) {}

// 10104, 10106

CGcClientPduImPingRspn::CGcClientPduImPingRspn() : CGcPduBase(PDU_TYPE), m_result(0) {}

CGcClientPduImPingRspn::CGcClientPduImPingRspn(int aResult, CCmUserID const& aUserId,
                                               TransportAddress const& aFirst,
                                               TransportAddress const& aSecond)
    : CGcClientPduImPingRspn(PDU_TYPE, aResult, aUserId, aFirst, aSecond) {}

// Lets CGcClientPduQyPingRspn reuse the whole reply under its own type, 10106.
CGcClientPduImPingRspn::CGcClientPduImPingRspn(unsigned short aType, int aResult, CCmUserID const& aUserId,
                                               TransportAddress const& aFirst,
                                               TransportAddress const& aSecond)
    : CGcPduBase(aType),
      m_result(aResult),
      m_userID(aUserId),
      m_firstAddress(aFirst),
      m_secondAddress(aSecond) {}

// The result and user lead, and the addresses follow as port and ip only. A protocol set on either
// address is therefore not sent.
int CGcClientPduImPingRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_result << m_userID;
    WriteAddress(os, m_firstAddress, WITHOUT_PROTOCOL);
    WriteAddress(os, m_secondAddress, WITHOUT_PROTOCOL);
    return os.GetResult();
}

// With no protocol on the wire, both addresses come out with NET_PROTOCOL_NONE, even if the sender
// had set one.
int CGcClientPduImPingRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcPduBase::Decode(aMb));
    is >> m_result >> m_userID;
    ReadAddress(is, m_firstAddress, WITHOUT_PROTOCOL);
    ReadAddress(is, m_secondAddress, WITHOUT_PROTOCOL);
    return is.GetResult();
}

// The fixed fields take 16 bytes: 4 for the result, 8 for the user and 2 for each port. The two ip
// strings and the base part come on top.
int CGcClientPduImPingRspn::GetLength() const {
    return CGcPduBase::GetLength() + U32_LENGTH + USER_LENGTH +
           AddressLength(m_firstAddress, WITHOUT_PROTOCOL) + AddressLength(m_secondAddress, WITHOUT_PROTOCOL);
}

CGcClientPduQyPingRspn::CGcClientPduQyPingRspn()
    : CGcClientPduImPingRspn(PDU_TYPE, 0, CCmUserID(), TransportAddress(), TransportAddress()) {}

CGcClientPduQyPingRspn::CGcClientPduQyPingRspn(int aResult, CCmUserID const& aUserId,
                                               TransportAddress const& aFirst,
                                               TransportAddress const& aSecond)
    : CGcClientPduImPingRspn(PDU_TYPE, aResult, aUserId, aFirst, aSecond) {}

// 10108, 10110

CGcClientPduCpRspn_MultiAddress::CGcClientPduCpRspn_MultiAddress() : CGcPduBase(PDU_TYPE), m_result(0) {}

CGcClientPduCpRspn_MultiAddress::CGcClientPduCpRspn_MultiAddress(
    CRtString const& aText1, CRtString const& aText2, std::vector<TransportAddress> const& aSrcServers,
    TransportAddress const& aTopServer, int aResult)
    : CGcClientPduCpRspn_MultiAddress(PDU_TYPE, aText1, aText2, aSrcServers, aTopServer, aResult) {}

// The type argument serves the derived replies, which put a server id after this layout and pass
// their own type through here.
CGcClientPduCpRspn_MultiAddress::CGcClientPduCpRspn_MultiAddress(
    unsigned short aType, CRtString const& aText1, CRtString const& aText2,
    std::vector<TransportAddress> const& aSrcServers, TransportAddress const& aTopServer, int aResult)
    : CGcPduBase(aType),
      m_strText1(aText1),
      m_strText2(aText2),
      m_srcServers(aSrcServers),
      m_topServer(aTopServer),
      m_result(aResult) {}

int CGcClientPduCpRspn_MultiAddress::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_strText1 << m_strText2;
    // The list carries its own count, so a reader knows where it ends and where m_topServer, an
    // address of the same format, begins.
    WriteList(os, m_srcServers, &WriteServerAddress);
    WriteServerAddress(os, m_topServer);
    os << m_result;
    return os.GetResult();
}

int CGcClientPduCpRspn_MultiAddress::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcPduBase::Decode(aMb));
    is >> m_strText1 >> m_strText2;
    // MIN_ADDRESS_LENGTH plays the same part as the minimum for ping servers: it has to stay at or
    // below the size of the shortest address with its protocol.
    ReadList(is, m_srcServers, MIN_ADDRESS_LENGTH, &ReadServerAddress);
    ReadServerAddress(is, m_topServer);
    is >> m_result;
    return is.GetResult();
}

// The first U32_LENGTH is the list count and the second is m_result. With two source servers the
// fixed bytes are 4 + 4 for those, 6 for the top server's port and protocol and 2 * 6 for the
// list, 26 in all, plus two texts and three ip strings.
int CGcClientPduCpRspn_MultiAddress::GetLength() const {
    int length = CGcPduBase::GetLength() + COrvoPduWriter::StringLength(m_strText1) +
                 COrvoPduWriter::StringLength(m_strText2) + U32_LENGTH +
                 AddressLength(m_topServer, WITH_PROTOCOL) + U32_LENGTH;
    for (TransportAddress const& address : m_srcServers) length += AddressLength(address, WITH_PROTOCOL);
    return length;
}

// 10109

CGcClientPduCpRqst_BoxVersion::CGcClientPduCpRqst_BoxVersion()
    : CGcClientPduCpRqst(PDU_TYPE, CGcCpRqstBody()), m_dwWord10(0) {}

CGcClientPduCpRqst_BoxVersion::CGcClientPduCpRqst_BoxVersion(CGcCpRqstBody const& aBody,
                                                             CRtString const& aText8, CRtString const& aText9,
                                                             CRtString const& aText10, unsigned aWord10,
                                                             CRtMessageBlock const& aBlock)
    : CGcClientPduCpRqst(PDU_TYPE, aBody),
      m_strText8(aText8),
      m_strText9(aText9),
      m_strText10(aText10),
      m_dwWord10(aWord10),
      m_block(aBlock) {}

// The parent's Encode writes the base part and the shared body, so the fields added here follow
// them directly.
int CGcClientPduCpRqst_BoxVersion::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcClientPduCpRqst::Encode(aMb));
    os << m_strText8 << m_strText9 << m_strText10 << m_dwWord10;
    // AppendTo works on the block itself and not through the writer, so it would not notice an
    // earlier failure; without this test its own result would hide that failure.
    if (!os.IsGood()) return os.GetResult();
    // No length is written before the block, so it has to stay last: the receiving side takes
    // whatever is left as its content.
    return m_block.AppendTo(aMb);
}

int CGcClientPduCpRqst_BoxVersion::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcClientPduCpRqst::Decode(aMb));
    is >> m_strText8 >> m_strText9 >> m_strText10 >> m_dwWord10;
    // As in Encode, the reader's state has to be checked by hand, because TakeRest is called on
    // the block and returns a result of its own.
    if (!is.IsGood()) return is.GetResult();
    return m_block.TakeRest(aMb);
}

// The sum covers the parent's part and the four fields added here; the bytes of m_block are not in
// it.
int CGcClientPduCpRqst_BoxVersion::GetLength() const {
    return CGcClientPduCpRqst::GetLength() + COrvoPduWriter::StringLength(m_strText8) +
           COrvoPduWriter::StringLength(m_strText9) + COrvoPduWriter::StringLength(m_strText10) + U32_LENGTH;
}

// 10111

CGcClientPduConfPingRqst::CGcClientPduConfPingRqst()
    : CGcPduBase(PDU_TYPE), m_role(0), m_serverType(0), m_mainConfServerID(0) {}

CGcClientPduConfPingRqst::CGcClientPduConfPingRqst(CConfDetailInfo const& aConfDetail,
                                                   CCmUserID const& aUserId, CRtString const& aUserArea,
                                                   unsigned aRole, unsigned short aServerType,
                                                   unsigned aMainConferenceServerId)
    : CGcPduBase(PDU_TYPE),
      m_confDetail(aConfDetail),
      m_userID(aUserId),
      m_userArea(aUserArea),
      m_role(aRole),
      m_serverType(aServerType),
      m_mainConfServerID(aMainConferenceServerId) {}

// m_serverType is a two-byte value between two four-byte ones, which the sum in GetLength has to
// mirror.
int CGcClientPduConfPingRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_confDetail << m_userID << m_userArea << m_role << m_serverType << m_mainConfServerID;
    return os.GetResult();
}

int CGcClientPduConfPingRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcPduBase::Decode(aMb));
    is >> m_confDetail >> m_userID >> m_userArea >> m_role >> m_serverType >> m_mainConfServerID;
    return is.GetResult();
}

// Apart from the base, the conference detail and the area string, this is 18 bytes: 8 for the
// user, 4 for the role, 2 for the server type and 4 for the main server id. The detail record
// supplies its own length.
int CGcClientPduConfPingRqst::GetLength() const {
    return CGcPduBase::GetLength() + m_confDetail.GetLength() + USER_LENGTH +
           COrvoPduWriter::StringLength(m_userArea) + U32_LENGTH + U16_LENGTH + U32_LENGTH;
}

// 10112, 10114

CGcClientPduConfPingRspn::CGcClientPduConfPingRspn()
    : CGcClientPduConfPingRspn(PDU_TYPE, CRtString(), CRtString(), {}, TransportAddress(), 0, 0) {}

CGcClientPduConfPingRspn::CGcClientPduConfPingRspn(CRtString const& aText1, CRtString const& aText2,
                                                   std::vector<TransportAddress> const& aSrcServers,
                                                   TransportAddress const& aTopServer, int aResult,
                                                   unsigned aServerId)
    : CGcClientPduConfPingRspn(PDU_TYPE, aText1, aText2, aSrcServers, aTopServer, aResult, aServerId) {}

// Sits between the two layers: it forwards the type to the parent and keeps only the server id, so
// 10112 and 10114 share all the code below.
CGcClientPduConfPingRspn::CGcClientPduConfPingRspn(unsigned short aType, CRtString const& aText1,
                                                   CRtString const& aText2,
                                                   std::vector<TransportAddress> const& aSrcServers,
                                                   TransportAddress const& aTopServer, int aResult,
                                                   unsigned aServerId)
    : CGcClientPduCpRspn_MultiAddress(aType, aText1, aText2, aSrcServers, aTopServer, aResult),
      m_serverID(aServerId) {}

// The layout of 10108 with one more word at the end. As the parent's Encode runs first, a field
// added to the parent would move m_serverID in 10112 and 10114 as well.
int CGcClientPduConfPingRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcClientPduCpRspn_MultiAddress::Encode(aMb));
    os << m_serverID;
    return os.GetResult();
}

// The parent reads up to and including m_result, which leaves the block exactly at m_serverID.
int CGcClientPduConfPingRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcClientPduCpRspn_MultiAddress::Decode(aMb));
    is >> m_serverID;
    return is.GetResult();
}

int CGcClientPduConfPingRspn::GetLength() const {
    return CGcClientPduCpRspn_MultiAddress::GetLength() + U32_LENGTH;
}

// The empty braces give an empty server list; the long form is used only to hand over type 10114.
CGcClientPduSDGroupPingRspn::CGcClientPduSDGroupPingRspn()
    : CGcClientPduConfPingRspn(PDU_TYPE, CRtString(), CRtString(), {}, TransportAddress(), 0, 0) {}

CGcClientPduSDGroupPingRspn::CGcClientPduSDGroupPingRspn(CRtString const& aText1, CRtString const& aText2,
                                                         std::vector<TransportAddress> const& aSrcServers,
                                                         TransportAddress const& aTopServer, int aResult,
                                                         unsigned aServerId)
    : CGcClientPduConfPingRspn(PDU_TYPE, aText1, aText2, aSrcServers, aTopServer, aResult, aServerId) {}

// 10113

CGcClientPduSDGroupPingRqst::CGcClientPduSDGroupPingRqst() : CGcPduBase(PDU_TYPE) {}

CGcClientPduSDGroupPingRqst::CGcClientPduSDGroupPingRqst(CRtString const& aText1, CRtString const& aText2,
                                                         CCmUserID const& aUserId, CRtString const& aText3,
                                                         CRtString const& aText4, CRtString const& aText5,
                                                         CRtMessageBlock const& aGroup)
    : CGcPduBase(PDU_TYPE),
      m_strText1(aText1),
      m_strText2(aText2),
      m_userID(aUserId),
      m_strText3(aText3),
      m_strText4(aText4),
      m_strText5(aText5),
      m_group(aGroup) {}

int CGcClientPduSDGroupPingRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_strText1 << m_strText2 << m_userID << m_strText3 << m_strText4 << m_strText5;
    // The group block is appended outside the writer, so a failed field must end the method here,
    // before AppendTo puts bytes after an incomplete message.
    if (!os.IsGood()) return os.GetResult();
    return m_group.AppendTo(aMb);
}

int CGcClientPduSDGroupPingRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcPduBase::Decode(aMb));
    is >> m_strText1 >> m_strText2 >> m_userID >> m_strText3 >> m_strText4 >> m_strText5;
    if (!is.IsGood()) return is.GetResult();
    // Everything after m_strText5 becomes the group, so a new field would have to be read before
    // this call, and written before AppendTo in Encode.
    return m_group.TakeRest(aMb);
}

// Counts the base part, five strings and the user; m_group is left out of the sum, as m_block is
// in 10109.
int CGcClientPduSDGroupPingRqst::GetLength() const {
    return CGcPduBase::GetLength() + COrvoPduWriter::StringLength(m_strText1) +
           COrvoPduWriter::StringLength(m_strText2) + USER_LENGTH + COrvoPduWriter::StringLength(m_strText3) +
           COrvoPduWriter::StringLength(m_strText4) + COrvoPduWriter::StringLength(m_strText5);
}

// 10116

CGcClientPduGetClientPublicAddressRspn::CGcClientPduGetClientPublicAddressRspn() : CGcPduBase(PDU_TYPE) {}

CGcClientPduGetClientPublicAddressRspn::CGcClientPduGetClientPublicAddressRspn(
    CRtString const& aPublicAddress)
    : CGcPduBase(PDU_TYPE), m_publicAddress(aPublicAddress) {}

// A single string, not a port and ip pair, so none of the address helpers are used.
int CGcClientPduGetClientPublicAddressRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_publicAddress;
    return os.GetResult();
}

int CGcClientPduGetClientPublicAddressRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcPduBase::Decode(aMb));
    is >> m_publicAddress;
    return is.GetResult();
}

int CGcClientPduGetClientPublicAddressRspn::GetLength() const {
    return CGcPduBase::GetLength() + COrvoPduWriter::StringLength(m_publicAddress);
}

// 10117

CGcClientPduGetPingServerAddressRqst::CGcClientPduGetPingServerAddressRqst(unsigned aWord)
    : CGcPduBase(PDU_TYPE), m_dwWord(aWord) {}

int CGcClientPduGetPingServerAddressRqst::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_dwWord;
    return os.GetResult();
}

int CGcClientPduGetPingServerAddressRqst::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcPduBase::Decode(aMb));
    is >> m_dwWord;
    return is.GetResult();
}

// The message has one fixed field, so its length does not depend on its content.
int CGcClientPduGetPingServerAddressRqst::GetLength() const {
    return CGcPduBase::GetLength() + U32_LENGTH;
}

// 10118

CGcClientPduGetPingServerAddressRspn::CGcClientPduGetPingServerAddressRspn()
    : CGcPduBase(PDU_TYPE), m_nWord(0) {}

CGcClientPduGetPingServerAddressRspn::CGcClientPduGetPingServerAddressRspn(IspPingServersInfo const& aFirst,
                                                                           IspPingServersInfo const& aSecond,
                                                                           int aWord)
    : CGcPduBase(PDU_TYPE), m_first(aFirst), m_second(aSecond), m_nWord(aWord) {}

// The two records are written back to back with nothing between them; each ends where its own
// server count says, and that is how the second one and m_nWord are found.
int CGcClientPduGetPingServerAddressRspn::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, CGcPduBase::Encode(aMb));
    os << m_first << m_second << m_nWord;
    return os.GetResult();
}

// The order of the two records is all that tells them apart, since both have the same format.
int CGcClientPduGetPingServerAddressRspn::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, CGcPduBase::Decode(aMb));
    is >> m_first >> m_second >> m_nWord;
    return is.GetResult();
}

// Each record counts its own isp string, list count and servers, so U32_LENGTH here is m_nWord
// alone.
int CGcClientPduGetPingServerAddressRspn::GetLength() const {
    return CGcPduBase::GetLength() + m_first.GetLength() + m_second.GetLength() + U32_LENGTH;
}
