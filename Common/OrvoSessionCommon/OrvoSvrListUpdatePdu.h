// The conference and session list updates: counted lists of resource, channel, roster, privilege and
// sub-conference changes, for the conference or for one session, and the counted record array they
// hold their changes in.
#pragma once

#include <memory>
#include <new>

#include "OrvoChannel.h"
#include "OrvoPduStream.h"
#include "OrvoResource.h"
#include "OrvoRosterInfo.h"
#include "OrvoSID.h"
#include "OrvoSubConference.h"
#include "OrvoSvrPduBase.h"
#include "RtLog.h"
#include "SessRosterInfo.h"
#include "SessionKey.h"
#include "UpdatePriviledge.h"

// Fewest bytes each change record takes on the wire (empty strings, no nested resources). A count
// from the wire is held against them before its array is made.
enum {
    MIN_UPDATE_RESOURCE_LENGTH = COrvoResource::MIN_WIRE_LENGTH + 1,
    // channel (two identifiers, type, reserved word, name), requester, action
    MIN_UPDATE_CHANNEL_LENGTH = 2 * COrvoSID::WIRE_LENGTH + 1 + 4 + 2 + COrvoSID::WIRE_LENGTH + 1,
    // identifier, four words, three strings, two words, action
    MIN_UPDATE_ROSTER_LENGTH = COrvoSID::WIRE_LENGTH + 4 * 4 + 3 * 2 + 2 * 4 + 1,
    MIN_UPDATE_PRIVILEDGE_LENGTH = COrvoSID::WIRE_LENGTH + 2 * 4,
    // identifier, four words, the description (eight strings, five words, a u16, the resource
    // count), action
    MIN_UPDATE_SUB_CONFERENCE_LENGTH = COrvoSID::WIRE_LENGTH + 4 * 4 + (8 * 2 + 5 * 4 + 2 + 4) + 1,
    // identifier, status word, string, action
    MIN_UPDATE_SESS_ROSTER_LENGTH = COrvoSID::WIRE_LENGTH + 4 + 2 + 1,
};

// A message's records are the sender's array, borrowed and never freed, or after decoding an array
// that this holder owns. On the wire: a u16 count, then each record by its own Encode.
template <class RecordT, unsigned MinWireLength>
class COrvoRecordArrayT {
public:
    static int Length(RecordT const* aRecords, unsigned short aCount) {
        int length = 2;
        for (unsigned i = 0; aRecords && i < aCount; ++i) length += aRecords[i].GetLength();
        return length;
    }

    // 10001 as well for a count without its array.
    static int Write(COrvoPduWriter& aWriter, RecordT const* aRecords, unsigned short aCount) {
        if (aCount && !aRecords) return RT_ERROR_FAILURE;
        aWriter << aCount;
        for (unsigned i = 0; i < aCount && aWriter.IsGood(); ++i) aWriter << aRecords[i];
        return aWriter.GetResult();
    }

    // Drops what the message held (a borrowed array is only forgotten), then reads the count and
    // that many records into an array held from now on; aRecords and aCount describe it (null and 0
    // without records). A count that cannot fit the block fails before anything is made; a failed
    // allocation logs the failed check for aName, the member that names the array, and answers 10007.
    int Read(COrvoPduReader& aReader, char const* aName, RecordT*& aRecords, unsigned short& aCount) {
        m_owned.reset();
        aRecords = nullptr;
        aCount = 0;
        unsigned short count = 0;
        aReader >> count;
        if (!count || !aReader.CountFits(count, MinWireLength)) return aReader.GetResult();
        m_owned.reset(new (std::nothrow) RecordT[count]);
        if (!m_owned) {
            RT_ERROR_TRACE(__FILE__ << ":" << __LINE__ << " Assert failed: " << aName);
            return RT_ERROR_OUT_OF_MEMORY;
        }
        aRecords = m_owned.get();
        aCount = count;
        for (unsigned i = 0; i < count && aReader.IsGood(); ++i) aReader >> aRecords[i];
        return aReader.GetResult();
    }

private:
    std::unique_ptr<RecordT[]> m_owned;
};

// A session key on the wire: u16 id, then u16 type.
inline void OrvoWriteSessionKey(COrvoPduWriter& aWriter, CSessionKey const& aKey) {
    aWriter << aKey.GetId() << aKey.GetType();
}

// A failed read leaves the key as it was.
inline void OrvoReadSessionKey(COrvoPduReader& aReader, CSessionKey& aKey) {
    unsigned short id = 0;
    unsigned short type = 0;
    aReader >> id >> type;
    if (aReader.IsGood()) aKey = CSessionKey(type, id);
}

// 108, up: changes to the conference's resources. 125, 206 and 212 share its layout.
class COrvoSvrUpdateConfResourcePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 108 };
    COrvoSvrUpdateConfResourcePdu();
    // The array is borrowed: it must outlive the encoding, and the message never frees it.
    COrvoSvrUpdateConfResourcePdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                  unsigned short aCount, CUpdateResource* aResources);

    int Encode(CRtMessageBlock& aMb) const override;
    // 10007 when the array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned short m_wCount;
    // m_wCount records: the sender's array, or after decoding one the message owns.
    CUpdateResource* m_pResources;

protected:
    COrvoSvrUpdateConfResourcePdu(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                                  unsigned short aCount, CUpdateResource* aResources);

private:
    COrvoRecordArrayT<CUpdateResource, MIN_UPDATE_RESOURCE_LENGTH> m_OwnedResources;
};

// 125, down: the conference's resources changed.
class COrvoSvrUpdateConfResourceIndicationPdu : public COrvoSvrUpdateConfResourcePdu {
public:
    enum { PDU_TYPE = 125 };
    COrvoSvrUpdateConfResourceIndicationPdu();
    COrvoSvrUpdateConfResourceIndicationPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                            unsigned short aCount, CUpdateResource* aResources);
};

// 206, up: changes to a session's resources.
class COrvoSvrUpdateSessResourcePdu : public COrvoSvrUpdateConfResourcePdu {
public:
    enum { PDU_TYPE = 206 };
    COrvoSvrUpdateSessResourcePdu();
    COrvoSvrUpdateSessResourcePdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                  unsigned short aCount, CUpdateResource* aResources);
};

// 212, down: a session's resources changed.
class COrvoSvrUpdateSessResourceIndicationPdu : public COrvoSvrUpdateConfResourcePdu {
public:
    enum { PDU_TYPE = 212 };
    COrvoSvrUpdateSessResourceIndicationPdu();
    COrvoSvrUpdateSessResourceIndicationPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                            unsigned short aCount, CUpdateResource* aResources);
};

// 109, up: changes to the conference's channels. 126, 213 and 214 share its layout.
class COrvoSvrUpdateConfChannelPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 109 };
    COrvoSvrUpdateConfChannelPdu();
    // The array is borrowed: it must outlive the encoding, and the message never frees it.
    COrvoSvrUpdateConfChannelPdu(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned short aCount,
                                 CUpdateChannel* aChannels);

    int Encode(CRtMessageBlock& aMb) const override;
    // 10007 when the array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned short m_wCount;
    // m_wCount records: the sender's array, or after decoding one the message owns.
    CUpdateChannel* m_pChannels;

protected:
    COrvoSvrUpdateConfChannelPdu(unsigned short aType, COrvoSID const& aSource, COrvoSID const& aDestination,
                                 unsigned short aCount, CUpdateChannel* aChannels);

private:
    COrvoRecordArrayT<CUpdateChannel, MIN_UPDATE_CHANNEL_LENGTH> m_OwnedChannels;
};

// 126, down: the conference's channels changed.
class COrvoSvrUpdateConfChannelIndicationPdu : public COrvoSvrUpdateConfChannelPdu {
public:
    enum { PDU_TYPE = 126 };
    COrvoSvrUpdateConfChannelIndicationPdu();
    COrvoSvrUpdateConfChannelIndicationPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                           unsigned short aCount, CUpdateChannel* aChannels);
};

// 213, up: changes to a session's channels.
class COrvoSvrUpdateSessChannelPdu : public COrvoSvrUpdateConfChannelPdu {
public:
    enum { PDU_TYPE = 213 };
    COrvoSvrUpdateSessChannelPdu();
    COrvoSvrUpdateSessChannelPdu(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned short aCount,
                                 CUpdateChannel* aChannels);
};

// 214, down: a session's channels changed.
class COrvoSvrUpdateSessChannelIndicationPdu : public COrvoSvrUpdateConfChannelPdu {
public:
    enum { PDU_TYPE = 214 };
    COrvoSvrUpdateSessChannelIndicationPdu();
    COrvoSvrUpdateSessChannelIndicationPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                           unsigned short aCount, CUpdateChannel* aChannels);
};

// 110, both ways: changes to the conference roster.
class COrvoSvrUpdateRosterPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 110 };
    COrvoSvrUpdateRosterPdu();
    // The array is borrowed: it must outlive the encoding, and the message never frees it.
    COrvoSvrUpdateRosterPdu(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned short aCount,
                            CUpdateRoster* aRosters);

    int Encode(CRtMessageBlock& aMb) const override;
    // 10007 when the array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned short m_wCount;
    // m_wCount records: the sender's array, or after decoding one the message owns.
    CUpdateRoster* m_pRosters;

private:
    COrvoRecordArrayT<CUpdateRoster, MIN_UPDATE_ROSTER_LENGTH> m_OwnedRosters;
};

// 111, both ways: privilege changes.
class COrvoSvrUpdatePriviledgePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 111 };
    COrvoSvrUpdatePriviledgePdu();
    // The array is borrowed: it must outlive the encoding, and the message never frees it.
    COrvoSvrUpdatePriviledgePdu(COrvoSID const& aSource, COrvoSID const& aDestination, unsigned short aCount,
                                CUpdatePriviledge* aPriviledges);

    int Encode(CRtMessageBlock& aMb) const override;
    // 10007 when the array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned short m_wCount;
    // m_wCount records: the sender's array, or after decoding one the message owns.
    CUpdatePriviledge* m_pPriviledges;

private:
    COrvoRecordArrayT<CUpdatePriviledge, MIN_UPDATE_PRIVILEDGE_LENGTH> m_OwnedPriviledges;
};

// 129, up: create, remove or change sub-conferences. 130 shares its layout.
class COrvoSvrUpdateSubConferencePdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 129 };
    COrvoSvrUpdateSubConferencePdu();
    // The array is borrowed: it must outlive the encoding, and the message never frees it.
    COrvoSvrUpdateSubConferencePdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                   unsigned short aCount, CUpdateSubConference* aSubConferences);

    int Encode(CRtMessageBlock& aMb) const override;
    // 10007 when the array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    unsigned short m_wCount;
    // m_wCount records: the sender's array, or after decoding one the message owns.
    CUpdateSubConference* m_pSubConferences;

protected:
    COrvoSvrUpdateSubConferencePdu(unsigned short aType, COrvoSID const& aSource,
                                   COrvoSID const& aDestination, unsigned short aCount,
                                   CUpdateSubConference* aSubConferences);

private:
    COrvoRecordArrayT<CUpdateSubConference, MIN_UPDATE_SUB_CONFERENCE_LENGTH> m_OwnedSubConferences;
};

// 130, down: sub-conferences changed.
class COrvoSvrUpdateSubConferenceIndicationPdu : public COrvoSvrUpdateSubConferencePdu {
public:
    enum { PDU_TYPE = 130 };
    COrvoSvrUpdateSubConferenceIndicationPdu();
    COrvoSvrUpdateSubConferenceIndicationPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                             unsigned short aCount, CUpdateSubConference* aSubConferences);
};

// 207, both ways: changes to one session's roster; the session key comes before the count.
class COrvoSvrUpdateSessRosterPdu : public COrvoSvrPduBase {
public:
    enum { PDU_TYPE = 207 };
    COrvoSvrUpdateSessRosterPdu();
    // The array is borrowed: it must outlive the encoding, and the message never frees it.
    COrvoSvrUpdateSessRosterPdu(COrvoSID const& aSource, COrvoSID const& aDestination,
                                CSessionKey const& aSessionKey, unsigned short aCount,
                                CUpdateSessRoster* aRosters);

    int Encode(CRtMessageBlock& aMb) const override;
    // 10007 when the array cannot be made.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() override;

    CSessionKey m_sessionKey;
    unsigned short m_wCount;
    // m_wCount records: the sender's array, or after decoding one the message owns.
    CUpdateSessRoster* m_pRosters;

private:
    COrvoRecordArrayT<CUpdateSessRoster, MIN_UPDATE_SESS_ROSTER_LENGTH> m_OwnedRosters;
};

// The factory's entries for the types above.
COrvoSvrPduTypeList OrvoSvrListUpdatePduTypes();
