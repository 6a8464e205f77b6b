/*
 * Builds, writes, reads and measures a family of list messages, each a common header followed by a
 * u16 count and that many change records. Four layouts stand on their own, and messages that
 * differ only in number derive from the class that has their layout and pass it their own type. In
 * each class a public count and pointer describe the records, while a private holder owns an array
 * only after Decode has made one. Encode and GetLength work from the public pair, so they treat
 * lent and decoded records alike. The table at the top makes the message classes available to the
 * factory.
 */
#include "OrvoSvrListUpdatePdu.h"

namespace {
// GetLength adds this for the session key, so it has to match what OrvoWriteSessionKey puts out: a
// u16 id and a u16 type, 4 bytes.
enum { SESSION_KEY_LENGTH = CSessionKey::WIRE_LENGTH };

// One row for each message class that can be created from here; a new class needs its own row. The
// rows are grouped by layout, not sorted by number: the first four are 108, 125, 206 and 212.
COrvoSvrPduEntry const kListUpdateTypes[] = {
    OrvoSvrPduEntry<COrvoSvrUpdateConfResourcePdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateConfResourceIndicationPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateSessResourcePdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateSessResourceIndicationPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateConfChannelPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateConfChannelIndicationPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateSessChannelPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateSessChannelIndicationPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateRosterPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdatePriviledgePdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateSubConferencePdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateSubConferenceIndicationPdu>(),
    OrvoSvrPduEntry<COrvoSvrUpdateSessRosterPdu>(),
};
}  // namespace

// The returned list points at the table instead of copying its rows, which works because the table
// has static storage and outlives every caller.
COrvoSvrPduTypeList OrvoSvrListUpdatePduTypes() {
    // The division gives the number of rows, 13 at present, so adding or removing a row needs no
    // change here.
    return COrvoSvrPduTypeList{kListUpdateTypes, sizeof(kListUpdateTypes) / sizeof(kListUpdateTypes[0])};
}

// 108, and 125, 206, 212 with its layout

COrvoSvrUpdateConfResourcePdu::COrvoSvrUpdateConfResourcePdu()
    : COrvoSvrUpdateConfResourcePdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

// Stores only the pointer and the count; the owning holder stays empty. The count is a u16, so a
// larger number wraps on its way in: 65537 would arrive as 1.
COrvoSvrUpdateConfResourcePdu::COrvoSvrUpdateConfResourcePdu(COrvoSID const& aSource,
                                                             COrvoSID const& aDestination,
                                                             unsigned short aCount,
                                                             CUpdateResource* aResources)
    : COrvoSvrUpdateConfResourcePdu(PDU_TYPE, aSource, aDestination, aCount, aResources) {}

// The constructors of this class and of those derived from it all end here. Taking the number as a
// parameter lets one class serve several message types, and being protected it keeps other callers
// from pairing this layout with a number of their choice.
COrvoSvrUpdateConfResourcePdu::COrvoSvrUpdateConfResourcePdu(unsigned short aType, COrvoSID const& aSource,
                                                             COrvoSID const& aDestination,
                                                             unsigned short aCount,
                                                             CUpdateResource* aResources)
    : COrvoSvrPduBase(aType, aSource, aDestination), m_wCount(aCount), m_pResources(aResources) {}

// Reads the public pointer and not the holder, so a message that has been decoded can be encoded
// again as it stands.
int COrvoSvrUpdateConfResourcePdu::Encode(CRtMessageBlock& aMb) const {
    // The base call is an argument, so it runs before the writer exists and the header comes ahead
    // of the count. Its result goes into the writer.
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // A count without an array is refused only here, when the base part has already been encoded,
    // so the block is not untouched after that failure.
    return m_OwnedResources.Write(os, m_pResources, m_wCount);
}

// Decoding again into the same object frees the array of the previous decode, so pointers taken
// from m_pResources must not be kept across calls.
int COrvoSvrUpdateConfResourcePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    // Read empties the list before anything else, whatever the base part returned, so records from
    // an earlier decode never survive a failure. If a record fails midway, though, m_wCount
    // already holds the full count and the later records are as their constructor left them; check
    // the result before using the list.
    return m_OwnedResources.Read(is, "m_pResources", m_pResources, m_wCount);
}

// The 2 count bytes are included even for an empty list. Records of 20, 24 and 30 bytes add 2 + 20
// + 24 + 30 = 76 to the base length.
int COrvoSvrUpdateConfResourcePdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_OwnedResources.Length(m_pResources, m_wCount);
}

// PDU_TYPE is looked up in the derived class, whose 125 hides the inherited 108. The type has to
// be passed on explicitly, because the base constructor without it would stamp 108.
COrvoSvrUpdateConfResourceIndicationPdu::COrvoSvrUpdateConfResourceIndicationPdu()
    : COrvoSvrUpdateConfResourcePdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

COrvoSvrUpdateConfResourceIndicationPdu::COrvoSvrUpdateConfResourceIndicationPdu(COrvoSID const& aSource,
                                                                                 COrvoSID const& aDestination,
                                                                                 unsigned short aCount,
                                                                                 CUpdateResource* aResources)
    : COrvoSvrUpdateConfResourcePdu(PDU_TYPE, aSource, aDestination, aCount, aResources) {}

// Starts with no records and type 206; Decode, inherited unchanged, fills in the list.
COrvoSvrUpdateSessResourcePdu::COrvoSvrUpdateSessResourcePdu()
    : COrvoSvrUpdateConfResourcePdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

COrvoSvrUpdateSessResourcePdu::COrvoSvrUpdateSessResourcePdu(COrvoSID const& aSource,
                                                             COrvoSID const& aDestination,
                                                             unsigned short aCount,
                                                             CUpdateResource* aResources)
    : COrvoSvrUpdateConfResourcePdu(PDU_TYPE, aSource, aDestination, aCount, aResources) {}

COrvoSvrUpdateSessResourceIndicationPdu::COrvoSvrUpdateSessResourceIndicationPdu()
    : COrvoSvrUpdateConfResourcePdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

// Adds nothing but the number 212: encoding, decoding and length are inherited, so a change to the
// layout of 108 changes this message too.
COrvoSvrUpdateSessResourceIndicationPdu::COrvoSvrUpdateSessResourceIndicationPdu(COrvoSID const& aSource,
                                                                                 COrvoSID const& aDestination,
                                                                                 unsigned short aCount,
                                                                                 CUpdateResource* aResources)
    : COrvoSvrUpdateConfResourcePdu(PDU_TYPE, aSource, aDestination, aCount, aResources) {}

// 109, and 126, 213, 214 with its layout

COrvoSvrUpdateConfChannelPdu::COrvoSvrUpdateConfChannelPdu()
    : COrvoSvrUpdateConfChannelPdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

COrvoSvrUpdateConfChannelPdu::COrvoSvrUpdateConfChannelPdu(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           unsigned short aCount, CUpdateChannel* aChannels)
    : COrvoSvrUpdateConfChannelPdu(PDU_TYPE, aSource, aDestination, aCount, aChannels) {}

// Same arrangement as for resources: the number comes from the class being built, the channel
// array stays the caller's.
COrvoSvrUpdateConfChannelPdu::COrvoSvrUpdateConfChannelPdu(unsigned short aType, COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           unsigned short aCount, CUpdateChannel* aChannels)
    : COrvoSvrPduBase(aType, aSource, aDestination), m_wCount(aCount), m_pChannels(aChannels) {}

// The count and pointer are public and must be changed together: a count larger than the array
// makes Write read past its end.
int COrvoSvrUpdateConfChannelPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    return m_OwnedChannels.Write(os, m_pChannels, m_wCount);
}

int COrvoSvrUpdateConfChannelPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    // The quoted member name is used only in the log line for a failed allocation; it has no
    // effect on the bytes read.
    return m_OwnedChannels.Read(is, "m_pChannels", m_pChannels, m_wCount);
}

// With a null array this counts no records whatever m_wCount says, while Encode fails for a
// nonzero count, so a plausible length does not mean the message can be encoded.
int COrvoSvrUpdateConfChannelPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_OwnedChannels.Length(m_pChannels, m_wCount);
}

COrvoSvrUpdateConfChannelIndicationPdu::COrvoSvrUpdateConfChannelIndicationPdu()
    : COrvoSvrUpdateConfChannelPdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

COrvoSvrUpdateConfChannelIndicationPdu::COrvoSvrUpdateConfChannelIndicationPdu(COrvoSID const& aSource,
                                                                               COrvoSID const& aDestination,
                                                                               unsigned short aCount,
                                                                               CUpdateChannel* aChannels)
    : COrvoSvrUpdateConfChannelPdu(PDU_TYPE, aSource, aDestination, aCount, aChannels) {}

COrvoSvrUpdateSessChannelPdu::COrvoSvrUpdateSessChannelPdu()
    : COrvoSvrUpdateConfChannelPdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

// The five-argument base constructor is chosen by the leading type; it records 213 in place of the
// base's 109.
COrvoSvrUpdateSessChannelPdu::COrvoSvrUpdateSessChannelPdu(COrvoSID const& aSource,
                                                           COrvoSID const& aDestination,
                                                           unsigned short aCount, CUpdateChannel* aChannels)
    : COrvoSvrUpdateConfChannelPdu(PDU_TYPE, aSource, aDestination, aCount, aChannels) {}

COrvoSvrUpdateSessChannelIndicationPdu::COrvoSvrUpdateSessChannelIndicationPdu()
    : COrvoSvrUpdateConfChannelPdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

COrvoSvrUpdateSessChannelIndicationPdu::COrvoSvrUpdateSessChannelIndicationPdu(COrvoSID const& aSource,
                                                                               COrvoSID const& aDestination,
                                                                               unsigned short aCount,
                                                                               CUpdateChannel* aChannels)
    : COrvoSvrUpdateConfChannelPdu(PDU_TYPE, aSource, aDestination, aCount, aChannels) {}

// 110

COrvoSvrUpdateRosterPdu::COrvoSvrUpdateRosterPdu()
    : COrvoSvrUpdateRosterPdu(COrvoSID(), COrvoSID(), 0, nullptr) {}

// Takes no type, unlike the resource and channel messages, because no other message shares this
// layout; PDU_TYPE goes straight to the base.
COrvoSvrUpdateRosterPdu::COrvoSvrUpdateRosterPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                                 unsigned short aCount, CUpdateRoster* aRosters)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_wCount(aCount), m_pRosters(aRosters) {}

int COrvoSvrUpdateRosterPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    return m_OwnedRosters.Write(os, m_pRosters, m_wCount);
}

// After a successful decode the records live as long as this message or until its next Decode, so
// copy out what must last longer.
int COrvoSvrUpdateRosterPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    return m_OwnedRosters.Read(is, "m_pRosters", m_pRosters, m_wCount);
}

int COrvoSvrUpdateRosterPdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_OwnedRosters.Length(m_pRosters, m_wCount);
}

// 111

COrvoSvrUpdatePriviledgePdu::COrvoSvrUpdatePriviledgePdu()
    : COrvoSvrUpdatePriviledgePdu(COrvoSID(), COrvoSID(), 0, nullptr) {}

COrvoSvrUpdatePriviledgePdu::COrvoSvrUpdatePriviledgePdu(COrvoSID const& aSource,
                                                         COrvoSID const& aDestination, unsigned short aCount,
                                                         CUpdatePriviledge* aPriviledges)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination), m_wCount(aCount), m_pPriviledges(aPriviledges) {}

// Writing stops at the first record that leaves the writer in a bad state, and that state is the
// result returned.
int COrvoSvrUpdatePriviledgePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    return m_OwnedPriviledges.Write(os, m_pPriviledges, m_wCount);
}

int COrvoSvrUpdatePriviledgePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    // The count is checked against the smallest record before allocation. A privilege record takes
    // an identifier and 8 bytes, so a count of 100 calls for at least 800 bytes besides the 100
    // identifiers.
    return m_OwnedPriviledges.Read(is, "m_pPriviledges", m_pPriviledges, m_wCount);
}

int COrvoSvrUpdatePriviledgePdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_OwnedPriviledges.Length(m_pPriviledges, m_wCount);
}

// 129, and 130 with its layout

COrvoSvrUpdateSubConferencePdu::COrvoSvrUpdateSubConferencePdu()
    : COrvoSvrUpdateSubConferencePdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

COrvoSvrUpdateSubConferencePdu::COrvoSvrUpdateSubConferencePdu(COrvoSID const& aSource,
                                                               COrvoSID const& aDestination,
                                                               unsigned short aCount,
                                                               CUpdateSubConference* aSubConferences)
    : COrvoSvrUpdateSubConferencePdu(PDU_TYPE, aSource, aDestination, aCount, aSubConferences) {}

// Carries the type for both 129 and 130. The holder's unique_ptr makes these messages noncopyable,
// so two of them can never own one array.
COrvoSvrUpdateSubConferencePdu::COrvoSvrUpdateSubConferencePdu(unsigned short aType, COrvoSID const& aSource,
                                                               COrvoSID const& aDestination,
                                                               unsigned short aCount,
                                                               CUpdateSubConference* aSubConferences)
    : COrvoSvrPduBase(aType, aSource, aDestination), m_wCount(aCount), m_pSubConferences(aSubConferences) {}

int COrvoSvrUpdateSubConferencePdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    return m_OwnedSubConferences.Write(os, m_pSubConferences, m_wCount);
}

int COrvoSvrUpdateSubConferencePdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    // A count of zero is a valid message: Read makes no array and leaves the pointer null and the
    // count 0.
    return m_OwnedSubConferences.Read(is, "m_pSubConferences", m_pSubConferences, m_wCount);
}

int COrvoSvrUpdateSubConferencePdu::GetLength() {
    return COrvoSvrPduBase::GetLength() + m_OwnedSubConferences.Length(m_pSubConferences, m_wCount);
}

COrvoSvrUpdateSubConferenceIndicationPdu::COrvoSvrUpdateSubConferenceIndicationPdu()
    : COrvoSvrUpdateSubConferencePdu(PDU_TYPE, COrvoSID(), COrvoSID(), 0, nullptr) {}

// Passes 130 up so that the message keeps its own number while using the base's code for the body.
COrvoSvrUpdateSubConferenceIndicationPdu::COrvoSvrUpdateSubConferenceIndicationPdu(
    COrvoSID const& aSource, COrvoSID const& aDestination, unsigned short aCount,
    CUpdateSubConference* aSubConferences)
    : COrvoSvrUpdateSubConferencePdu(PDU_TYPE, aSource, aDestination, aCount, aSubConferences) {}

// 207

COrvoSvrUpdateSessRosterPdu::COrvoSvrUpdateSessRosterPdu()
    : COrvoSvrUpdateSessRosterPdu(COrvoSID(), COrvoSID(), CSessionKey(), 0, nullptr) {}

// Unlike the record array, the session key is held by value, so the caller's key need not outlive
// the constructor.
COrvoSvrUpdateSessRosterPdu::COrvoSvrUpdateSessRosterPdu(COrvoSID const& aSource,
                                                         COrvoSID const& aDestination,
                                                         CSessionKey const& aSessionKey,
                                                         unsigned short aCount, CUpdateSessRoster* aRosters)
    : COrvoSvrPduBase(PDU_TYPE, aSource, aDestination),
      m_sessionKey(aSessionKey),
      m_wCount(aCount),
      m_pRosters(aRosters) {}

int COrvoSvrUpdateSessRosterPdu::Encode(CRtMessageBlock& aMb) const {
    COrvoPduWriter os(aMb, COrvoSvrPduBase::Encode(aMb));
    // The key must go out before the count, since Decode reads them in that order. The call
    // returns nothing; a failure stays in the writer and comes out through Write's result.
    OrvoWriteSessionKey(os, m_sessionKey);
    return m_OwnedRosters.Write(os, m_pRosters, m_wCount);
}

int COrvoSvrUpdateSessRosterPdu::Decode(CRtMessageBlock& aMb) {
    COrvoPduReader is(aMb, COrvoSvrPduBase::Decode(aMb));
    // The wire has id then type, but the CSessionKey constructor takes type then id: id 7 and type
    // 2 travel as 7, 2 and are rebuilt as CSessionKey(2, 7). If this read fails the old key
    // remains while the roster list is still emptied, so the key means nothing after a failed
    // decode.
    OrvoReadSessionKey(is, m_sessionKey);
    return m_OwnedRosters.Read(is, "m_pRosters", m_pRosters, m_wCount);
}

int COrvoSvrUpdateSessRosterPdu::GetLength() {
    // The key adds its fixed length even when the list is empty: 4 bytes of key and 2 of count
    // make 6 beyond the base. Any field added to Encode has to be added here as well.
    return COrvoSvrPduBase::GetLength() + SESSION_KEY_LENGTH + m_OwnedRosters.Length(m_pRosters, m_wCount);
}
