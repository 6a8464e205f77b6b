// The IM-server messages (login, keep-alive, logoff, presence, chat), their roots, the two factories
// the IM client decodes with, and the raw wrapper of the IM connection.
#pragma once

#include <vector>

#include "CmUserID.h"
#include "OrvoPduBase.h"
#include "OrvoSvrDataPdu.h"
#include "RtMessageBlock.h"
#include "RtReferenceControl.h"
#include "RtString.h"

// How a login is checked; the IM client logs in with 0. One byte on the wire.
enum RT_ZQ_AUTH_TYPE : unsigned { RT_ZQ_AUTH_TYPE_DEFAULT = 0 };
// A presence as the IM client sends it (0 to 3); one byte on the wire.
enum RT_ZQ_STATUS : unsigned {};
// The kind of a chat message; the IM client sends 0. One byte on the wire.
enum RT_ZQ_MESSAGE_TYPE : unsigned {};

// The root of the family: the type, and which branch a message belongs to (never sent).
class CZQCommonPdu : public CPduBaseEx<unsigned short> {
public:
    enum { FAMILY_BASE = 0, FAMILY_IM = 1 };

    // The type at the read position, which stays; 0 when the block holds fewer than two bytes.
    static unsigned short DecodePduType(CRtMessageBlock const& aMb);

    unsigned short GetFamily() const { return m_wFamily; }

protected:
    // Both branches start with the type and the sender's identity: 10 bytes.
    enum { HEAD_LENGTH = 10 };

    CZQCommonPdu(unsigned short aType, unsigned short aFamily) : CPduBaseEx(aType), m_wFamily(aFamily) {}

    int EncodeHead(CRtMessageBlock& aMb, CCmUserID const& aUser) const;
    int DecodeHead(CRtMessageBlock& aMb, CCmUserID& aUser);

private:
    unsigned short m_wFamily;
};

// The branch of login, keep-alive, logoff and presence. Every GetLength is the exact encoded size.
class CZQBasePdu : public CZQCommonPdu {
public:
    // Type 260's layout: the type and the user identity.
    int Encode(CRtMessageBlock& aMb) const override { return EncodeHead(aMb, m_userID); }
    int Decode(CRtMessageBlock& aMb) override { return DecodeHead(aMb, m_userID); }
    int GetLength() const override { return HEAD_LENGTH; }

    // Builds 258, 259, 260, 262, 267 and 287. On success aPdu holds one reference, which the
    // caller releases; 10001 for any other type, 10007 when the object cannot be made, else the
    // message's Decode result.
    static int DecodePdu(CRtMessageBlock& aMb, CZQBasePdu*& aPdu);

    CCmUserID m_userID;

protected:
    CZQBasePdu(unsigned short aType, CCmUserID const& aUser)
        : CZQCommonPdu(aType, FAMILY_BASE), m_userID(aUser) {}
};

// The branch of the chat message; the same head as CZQBasePdu.
class CZQImPdu : public CZQCommonPdu {
public:
    int Encode(CRtMessageBlock& aMb) const override { return EncodeHead(aMb, m_userID); }
    int Decode(CRtMessageBlock& aMb) override { return DecodeHead(aMb, m_userID); }
    int GetLength() const override { return HEAD_LENGTH; }

    // Builds 529, otherwise as CZQBasePdu::DecodePdu.
    static int DecodePdu(CRtMessageBlock& aMb, CZQImPdu*& aPdu);

    CCmUserID m_userID;

protected:
    CZQImPdu(unsigned short aType, CCmUserID const& aUser)
        : CZQCommonPdu(aType, FAMILY_IM), m_userID(aUser) {}
};

// 257, up: the login. The three texts are credentials: nothing here writes them to the log.
class CZQBaseLoginRequestPdu : public CZQBasePdu {
public:
    enum { PDU_TYPE = 257 };
    CZQBaseLoginRequestPdu();
    CZQBaseLoginRequestPdu(CCmUserID const& aUser, CRtString const& aFirst, CRtString const& aSecond,
                           RT_ZQ_AUTH_TYPE aAuthType, CRtString const& aThird);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    CRtString m_strFirst;
    CRtString m_strSecond;
    CRtString m_strThird;
    // Only its low byte travels.
    RT_ZQ_AUTH_TYPE m_authType;

protected:
    CZQBaseLoginRequestPdu(unsigned short aType, CCmUserID const& aUser, CRtString const& aFirst,
                           CRtString const& aSecond, RT_ZQ_AUTH_TYPE aAuthType, CRtString const& aThird);
};

// 287, up: the login the IM client sends, 257's fields and then a version text.
class CZQBaseLoginRequestPdu_BoxVersion : public CZQBaseLoginRequestPdu {
public:
    enum { PDU_TYPE = 287 };
    CZQBaseLoginRequestPdu_BoxVersion();
    CZQBaseLoginRequestPdu_BoxVersion(CCmUserID const& aUser, CRtString const& aFirst,
                                      CRtString const& aSecond, RT_ZQ_AUTH_TYPE aAuthType,
                                      CRtString const& aThird, CRtString const& aVersion);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    CRtString m_strVersion;
};

// 258, down: the login result.
class CZQBaseLoginResponsePdu : public CZQBasePdu {
public:
    enum { PDU_TYPE = 258 };
    CZQBaseLoginResponsePdu();
    CZQBaseLoginResponsePdu(CCmUserID const& aUser, int aResult);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    int m_result;
};

// 259, both ways: logging off, with the reason.
class CZQBaseLogoffPdu : public CZQBasePdu {
public:
    enum { PDU_TYPE = 259 };
    CZQBaseLogoffPdu();
    CZQBaseLogoffPdu(CCmUserID const& aUser, int aReason);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    int m_reason;
};

// 260, up: keeps the session alive; the head alone.
class CZQBaseKeepLivePdu : public CZQBasePdu {
public:
    enum { PDU_TYPE = 260 };
    CZQBaseKeepLivePdu();
    explicit CZQBaseKeepLivePdu(CCmUserID const& aUser);
};

// 261, up: the users whose presence to watch.
class CZQBaseSubscribeStatusPdu : public CZQBasePdu {
public:
    enum { PDU_TYPE = 261 };
    // The count travels in 16 bits; a longer list cannot be encoded.
    enum { MAX_USERS = 0xFFFF, USER_LENGTH = 8 };

    CZQBaseSubscribeStatusPdu();
    CZQBaseSubscribeStatusPdu(CCmUserID const& aUser, std::vector<CCmUserID> const& aUsers, int aWord);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    int m_nWord;
    std::vector<CCmUserID> m_users;
};

// 262, both ways: a user's presence, stamped with the time it was built.
class CIMBaseUserStatusPdu : public CZQBasePdu {
public:
    enum { PDU_TYPE = 262 };
    CIMBaseUserStatusPdu();
    // The time is now, in seconds (CRtTimeValue::GetTimeOfDay), cut to 32 bits.
    CIMBaseUserStatusPdu(CCmUserID const& aUser, RT_ZQ_STATUS aStatus);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    // Only its low byte travels.
    RT_ZQ_STATUS m_status;
    unsigned m_time;
};

// 267, down: the presence of a list of users.
class CZQBaseUpdateUserStatusListPdu : public CZQBasePdu {
public:
    enum { PDU_TYPE = 267 };
    // An entry on the wire: identity, status byte, word.
    enum { ENTRY_LENGTH = 13 };

    struct CUserStatus {
        CCmUserID m_userID;
        // Only its low byte travels.
        RT_ZQ_STATUS m_status = RT_ZQ_STATUS();
        unsigned m_dwWord = 0;
    };

    CZQBaseUpdateUserStatusListPdu();
    CZQBaseUpdateUserStatusListPdu(CCmUserID const& aUser, std::vector<CUserStatus> const& aEntries);

    int Encode(CRtMessageBlock& aMb) const override;
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    std::vector<CUserStatus> m_entries;
};

// 529, both ways: a chat message; its bytes follow the fields to the end of the message.
class CZQImSendMessagePdu : public CZQImPdu {
public:
    enum { PDU_TYPE = 529 };
    // Second word 1, everything else 0 or empty, no payload.
    CZQImSendMessagePdu();
    // Keeps a duplicate of aPayload's chain.
    CZQImSendMessagePdu(CCmUserID const& aUser, CRtString const& aText, unsigned aFirst, unsigned aSecond,
                        unsigned aThird, RT_ZQ_MESSAGE_TYPE aMessageType, CCmUserID const& aPeer,
                        unsigned aLast, CRtMessageBlock const& aPayload);

    // The fields, then a duplicate of the payload linked behind aMb (not counted by GetLength).
    int Encode(CRtMessageBlock& aMb) const override;
    // Every byte after the last word becomes the payload, cut off the block; none, no payload.
    int Decode(CRtMessageBlock& aMb) override;
    int GetLength() const override;

    // Null when the message carries none.
    CRtMessageBlock* GetPayload() const { return m_payload.Get(); }

    CRtString m_strText;
    unsigned m_dwFirst;
    unsigned m_dwSecond;
    unsigned m_dwThird;
    // Only its low byte travels.
    RT_ZQ_MESSAGE_TYPE m_messageType;
    CCmUserID m_peerID;
    unsigned m_dwLast;

private:
    COrvoPduPayload m_payload;
};

// The raw wrapper of the IM connection: a type and the bytes behind it. Reference-counted by its
// holders, all on one thread.
class CZQPdu : public CRtReferenceControlT<CRtMutexNullSingleThread> {
public:
    // Type 0, no payload: for decoding.
    CZQPdu() : m_wType(0) {}
    // Keeps a duplicate of aPayload's chain.
    CZQPdu(unsigned short aType, CRtMessageBlock const& aPayload) : m_wType(aType), m_payload(aPayload) {}

    // The type, then a duplicate of the payload linked behind aMb; 0 or 10001.
    int Encode(CRtMessageBlock& aMb) const;
    // The type, then every byte left as the payload; 0 or 10001.
    int Decode(CRtMessageBlock& aMb);
    // What Encode writes into aMb itself.
    int GetLength() const { return 2; }

    unsigned short GetType() const { return m_wType; }
    // Null when there is none.
    CRtMessageBlock* GetPayload() const { return m_payload.Get(); }

private:
    unsigned short m_wType;
    COrvoPduPayload m_payload;
};
