// Fully filled sample records (every field distinct and non-zero) and field-by-field comparisons,
// shared by the record tests.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include "OrvoSessionApiDefine.h"

namespace recordtest {

// The sub id goes into both halves of the id, so two samples with different numbers differ in the
// packed word and in the virtual IP alike: SampleId(6) has the virtual IP 0xFE00000000000006.
inline COrvoSID SampleId(unsigned aSubId) {
    return COrvoSID(static_cast<COrvoSID::IType>(1), 0x21, 0x345, aSubId, 0xFE00000000000000ull + aSubId);
}

// The nested records below call this overload. Ordinary lookup in a plain function sees only what
// is declared above it, so the overload for a member type has to come before the record that
// contains it.
inline void ExpectSame(COrvoSID const& aExpected, COrvoSID const& aActual) {
    EXPECT_EQ(aExpected.GetBuffer(), aActual.GetBuffer());
    EXPECT_EQ(aExpected.GetVirtualIP(), aActual.GetVirtualIP());
}

// Area, status and the further word go in through setters after construction. If one were left at
// its default, a codec that dropped the field could still pass, because a fresh record would hold
// the same default.
inline COrvoRosterInfo SampleRoster() {
    COrvoRosterInfo info(SampleId(1), CCmUserID(0x80000011, 22), "alice", 0x80000001, 0x44, "ext");
    info.SetArea("area-9");
    info.SetStatus(0x55);
    info.SetFurtherWord(0x66);
    return info;
}

inline void ExpectSame(COrvoRosterInfo const& aExpected, COrvoRosterInfo const& aActual) {
    ExpectSame(aExpected.GetNodeId(), aActual.GetNodeId());
    EXPECT_EQ(aExpected.GetUserID(), aActual.GetUserID());
    EXPECT_EQ(aExpected.GetName(), aActual.GetName());
    EXPECT_EQ(aExpected.GetRole(), aActual.GetRole());
    EXPECT_EQ(aExpected.GetPrivilege(), aActual.GetPrivilege());
    EXPECT_EQ(aExpected.GetArea(), aActual.GetArea());
    EXPECT_EQ(aExpected.GetExtend(), aActual.GetExtend());
    EXPECT_EQ(aExpected.GetStatus(), aActual.GetStatus());
    EXPECT_EQ(aExpected.GetFurtherWord(), aActual.GetFurtherWord());
}

// The text holds a zero byte in the middle, so its length of 3 is given explicitly. A codec that
// treated the text as zero-terminated would bring back only "s" and fail the comparison.
inline CSessRosterInfo SampleSessRoster() {
    return CSessRosterInfo(SampleId(2), 0x77, CRtString("s\0t", 3));
}

inline void ExpectSame(CSessRosterInfo const& aExpected, CSessRosterInfo const& aActual) {
    ExpectSame(aExpected.GetNodeId(), aActual.GetNodeId());
    EXPECT_EQ(aExpected.GetStatus(), aActual.GetStatus());
    EXPECT_EQ(aExpected.GetText(), aActual.GetText());
}

// The numeric value stays 0 here because the content is the text set afterwards. ExpectSame looks
// at that text only when IsTextType() accepts the type given to Reset.
inline COrvoResource SampleTextResource() {
    COrvoResource resource;
    resource.Reset(3, "host key", 0, 0x101, 0x202);
    resource.SetValueText("key text");
    return resource;
}

// The value has four different bytes and its top bit set, so swapped bytes or a signed widening
// would show.
inline COrvoResource SampleNumberResource() {
    COrvoResource resource;
    resource.Reset(RESOURCE_AS_USER, "as", 0xA1B2C3D4, 0x303, 0x404);
    return resource;
}

inline void ExpectSame(COrvoResource const& aExpected, COrvoResource const& aActual) {
    EXPECT_EQ(aExpected.GetType(), aActual.GetType());
    EXPECT_EQ(aExpected.GetName(), aActual.GetName());
    // The expected record's type decides which form of the value is compared. The text form
    // compares the whole VALUE_SIZE buffer, so bytes behind the end of the text have to survive
    // the round trip as well.
    if (COrvoResource::IsTextType(aExpected.GetType()))
        EXPECT_EQ(0, memcmp(aExpected.GetValueText(), aActual.GetValueText(), COrvoResource::VALUE_SIZE));
    else
        EXPECT_EQ(aExpected.GetValue(), aActual.GetValue());
    EXPECT_EQ(aExpected.GetSecondWord(), aActual.GetSecondWord());
    EXPECT_EQ(aExpected.GetThirdWord(), aActual.GetThirdWord());
    EXPECT_EQ(aExpected.GetSvcSrcUserId(), aActual.GetSvcSrcUserId());
    EXPECT_EQ(aExpected.GetSvcDstUserId(), aActual.GetSvcDstUserId());
    EXPECT_EQ(aExpected.GetSvcSrcChannelId(), aActual.GetSvcSrcChannelId());
    EXPECT_EQ(aExpected.GetSvcLevelChannelId(), aActual.GetSvcLevelChannelId());
    EXPECT_EQ(aExpected.GetSvcLevel(), aActual.GetSvcLevel());
}

// SampleId(0) is still not an empty id: its sub id is 0, but its virtual IP is 0xFE00000000000000.
inline COrvoChannel SampleChannel() {
    return COrvoChannel(SampleId(3), SampleId(0), 5, "video", 0x88);
}

inline void ExpectSame(COrvoChannel const& aExpected, COrvoChannel const& aActual) {
    ExpectSame(aExpected.GetOwnerId(), aActual.GetOwnerId());
    ExpectSame(aExpected.GetChannelId(), aActual.GetChannelId());
    EXPECT_EQ(aExpected.GetType(), aActual.GetType());
    EXPECT_EQ(aExpected.GetName(), aActual.GetName());
    EXPECT_EQ(aExpected.GetReserved(), aActual.GetReserved());
}

inline CUpdatePriviledge SamplePriviledge() {
    return CUpdatePriviledge(SampleId(4), 0x11, 0x22);
}

inline void ExpectSame(CUpdatePriviledge const& aExpected, CUpdatePriviledge const& aActual) {
    ExpectSame(aExpected.GetNodeId(), aActual.GetNodeId());
    EXPECT_EQ(aExpected.GetOldPrivilege(), aActual.GetOldPrivilege());
    EXPECT_EQ(aExpected.GetNewPrivilege(), aActual.GetNewPrivilege());
}

inline CConfDetailInfo SampleDetail() {
    CConfDetailInfo detail;
    detail.ID = "1234567";
    detail.cluster = "c1";
    detail.name = "weekly";
    detail.pass = "secret";
    detail.flag = CONF_OPTION_JOIN | CONF_OPTION_SVC;
    detail.attendee = 0xBEEF;
    detail.start = 0x01020304;
    detail.duration = 3600;
    detail.type = 7;
    detail.license = "lic";
    detail.area = "cn";
    // Holds one encoded user data pair: count 1, size 2, type 3, and D0 02, which is 720 in
    // little-endian order. The explicit length of 7 is needed because the bytes contain zeros.
    detail.extend = CRtString("\x01\x00\x02\x00\x03\xD0\x02", 7);
    detail.mainID = "7654321";
    detail.siteId = 0x99;
    // One text and one numeric resource make a detail comparison run both branches of the resource
    // overload.
    detail.resources.push_back(SampleTextResource());
    detail.resources.push_back(SampleNumberResource());
    return detail;
}

inline void ExpectSame(CConfDetailInfo const& aExpected, CConfDetailInfo const& aActual) {
    EXPECT_EQ(aExpected.ID, aActual.ID);
    EXPECT_EQ(aExpected.cluster, aActual.cluster);
    EXPECT_EQ(aExpected.name, aActual.name);
    EXPECT_EQ(aExpected.pass, aActual.pass);
    EXPECT_EQ(aExpected.flag, aActual.flag);
    EXPECT_EQ(aExpected.attendee, aActual.attendee);
    EXPECT_EQ(aExpected.start, aActual.start);
    EXPECT_EQ(aExpected.duration, aActual.duration);
    EXPECT_EQ(aExpected.type, aActual.type);
    EXPECT_EQ(aExpected.license, aActual.license);
    EXPECT_EQ(aExpected.area, aActual.area);
    EXPECT_EQ(aExpected.extend, aActual.extend);
    EXPECT_EQ(aExpected.mainID, aActual.mainID);
    EXPECT_EQ(aExpected.siteId, aActual.siteId);
    // On a size mismatch this returns from the function before the loop could index past the
    // shorter list. It does not stop the calling test, which goes on with its next check.
    ASSERT_EQ(aExpected.resources.size(), aActual.resources.size());
    for (size_t i = 0; i < aExpected.resources.size(); ++i)
        ExpectSame(aExpected.resources[i], aActual.resources[i]);
}

// The detail carries its own resource list, so this sample exercises three levels of nesting:
// conference, detail, resource.
inline COrvoSubConference SampleSubConference() {
    COrvoSubConference sub(CCmUserID(0x31, 0x32), SampleDetail());
    sub.SetNodeId(SampleId(5));
    sub.SetFirstWord(0x33);
    sub.SetSecondWord(0x34);
    return sub;
}

inline void ExpectSame(COrvoSubConference const& aExpected, COrvoSubConference const& aActual) {
    EXPECT_EQ(aExpected.GetUserID(), aActual.GetUserID());
    ExpectSame(aExpected.GetNodeId(), aActual.GetNodeId());
    EXPECT_EQ(aExpected.GetFirstWord(), aActual.GetFirstWord());
    EXPECT_EQ(aExpected.GetSecondWord(), aActual.GetSecondWord());
    ExpectSame(aExpected.GetDetail(), aActual.GetDetail());
}

inline CPhoneInfo SamplePhone() {
    return CPhoneInfo(SampleId(6), "+8610555", "bob", CPhoneInfo::INVITE_FIRST_WORD, 0x45,
                      CPhoneInfo::INVITE_THIRD_WORD);
}

inline void ExpectSame(CPhoneInfo const& aExpected, CPhoneInfo const& aActual) {
    ExpectSame(aExpected.GetPhoneId(), aActual.GetPhoneId());
    EXPECT_EQ(aExpected.GetPhoneNumber(), aActual.GetPhoneNumber());
    EXPECT_EQ(aExpected.GetName(), aActual.GetName());
    EXPECT_EQ(aExpected.GetFirstWord(), aActual.GetFirstWord());
    EXPECT_EQ(aExpected.GetSecondWord(), aActual.GetSecondWord());
    EXPECT_EQ(aExpected.GetThirdWord(), aActual.GetThirdWord());
}

// Works for an update of any record that has an ExpectSame overload. Those overloads stay above
// this template, since the record types are not members of this namespace and argument-dependent
// lookup would not find later ones here.
template <class RecordType>
void ExpectSame(CUpdateRecordT<RecordType> const& aExpected, CUpdateRecordT<RecordType> const& aActual) {
    ExpectSame(aExpected.GetRecord(), aActual.GetRecord());
    EXPECT_EQ(aExpected.GetUpdateType(), aActual.GetUpdateType());
}

// Besides the channel and the action, this compares the requester's id, which the template above
// knows nothing of.
inline void ExpectSame(CUpdateChannel const& aExpected, CUpdateChannel const& aActual) {
    ExpectSame(aExpected.GetChannel(), aActual.GetChannel());
    ExpectSame(aExpected.GetRequester(), aActual.GetRequester());
    EXPECT_EQ(aExpected.GetUpdateType(), aActual.GetUpdateType());
}

}  // namespace recordtest
