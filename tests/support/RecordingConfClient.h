// CRecordingConfClient: conference control as the JNI bridge drives it, recording every call with
// its arguments and calling thread, answering with scripted results, and keeping the sink set on it
// so a test can raise its events. Header only: the test support library does not see the
// component headers.
#pragma once

#include "CallRecorder.h"
#include "IConfClient.h"

namespace rttest {

// The methods keep no conference state: each turns its arguments into one text, hands it to Record
// under its own name and returns what Record gives back. Calls are therefore accepted in any
// order, such as a stop without a start. The separators and the argument order are part of the
// recorded text, so changing them changes what a test has to expect.
class CRecordingConfClient final : public IConfClient, public CCallRecorder {
public:
    int JoinConference(char const* aXml, int aLength) override {
        // The length is recorded as passed, even when no text can be taken: ("<a/>", 4) gives
        // "4:<a/>", while a null pointer with length 7 gives "7:". A length of zero or less counts
        // as 0 characters, since a negative one would turn into a huge size. The text is taken by
        // length and needs no terminator.
        return Record("JoinConference", std::to_string(aLength) + ":" +
                                            std::string(aXml ? aXml : "", aXml && aLength > 0 ? aLength : 0));
    }
    int LeaveConference(int aMode) override { return Record("LeaveConference", std::to_string(aMode)); }
    int GetSelfID(unsigned int* aNodeId) override {
        // Written before the call is recorded and whatever result is scripted, so a failing result
        // still comes with an id. A null pointer is accepted and the call is recorded all the
        // same.
        if (aNodeId) *aNodeId = m_nSelfId;
        return Record("GetSelfID", "");
    }
    int CloseConference() override { return Record("CloseConference", ""); }
    int KickUser(unsigned int aNodeId) override { return Record("KickUser", Args(aNodeId)); }
    int UserRole2Host(unsigned int aNodeId) override { return Record("UserRole2Host", Args(aNodeId)); }
    int UserRole2Presentor(unsigned int aNodeId) override {
        return Record("UserRole2Presentor", Args(aNodeId));
    }
    int UserRole2Assistant(unsigned int aNodeId) override {
        return Record("UserRole2Assistant", Args(aNodeId));
    }
    int UserRole2Attendee(unsigned int aNodeId) override {
        return Record("UserRole2Attendee", Args(aNodeId));
    }
    // The old role is recorded before the new one, in the order of the parameters.
    int SetUserRole(unsigned int aNodeId, unsigned int aOld, unsigned int aNew) override {
        return Record("SetUserRole", Args(aNodeId, aOld, aNew));
    }
    int SetUserPriviledge(unsigned int aUser, unsigned int aPrivilege) override {
        return Record("SetUserPriviledge", Args(aUser, aPrivilege));
    }
    int SetUserName(unsigned int aNodeId, char* aName, int aLength) override {
        // The name goes in by its given length, after the node id and a comma.
        return Record("SetUserName", Args(aNodeId) + "," + Bytes(aName, aLength));
    }
    int BeginRecord(bool aBegin) override { return Record("BeginRecord", Args(aBegin)); }
    int InvitePhones(char* aNumber, int aNumberLength, char* aName, int aNameLength) override {
        return Record("InvitePhones", Bytes(aNumber, aNumberLength) + "," + Bytes(aName, aNameLength));
    }
    int CancelInvitePhone(char* aNumber, int aLength) override {
        return Record("CancelInvitePhone", Bytes(aNumber, aLength));
    }
    int IsSupportSvc() override { return Record("IsSupportSvc", ""); }
    int IsSupportCloudRecord() override { return Record("IsSupportCloudRecord", ""); }
    int StartLocalRecord(char* aPath, int a1, bool aAudio, int a2, int a3, int a4, bool aVideo, int a5,
                         int a6, int a7, int a8) override {
        // The path comes without a length, so it is read up to its terminator; null becomes empty
        // text because a string cannot be built from a null pointer. The numbers and the two flags
        // follow in parameter order, with the audio flag second and the video flag sixth.
        return Record("StartLocalRecord", std::string(aPath ? aPath : "") + "," +
                                              Args(a1, aAudio, a2, a3, a4, aVideo, a5, a6, a7, a8));
    }
    int StopLocalRecord() override { return Record("StopLocalRecord", ""); }
    // A null path and an empty one leave the same record.
    int StartRecordPCMFile(char* aPath) override { return Record("StartRecordPCMFile", aPath ? aPath : ""); }
    int StopRecordPCMFile() override { return Record("StopRecordPCMFile", ""); }
    int BeginCloudRecord(unsigned int a1, unsigned int a2, unsigned int a3, unsigned int a4) override {
        return Record("BeginCloudRecord", Args(a1, a2, a3, a4));
    }
    int StopCloudRecord() override { return Record("StopCloudRecord", ""); }
    int SetMeetingBox() override { return Record("SetMeetingBox", ""); }
    int SetMixVideo() override { return Record("SetMixVideo", ""); }
    int SetLayout(unsigned int aType, unsigned int aPosition) override {
        return Record("SetLayout", Args(aType, aPosition));
    }
    int UpdateLiveState(int aState) override { return Record("UpdateLiveState", Args(aState)); }
    // Answers with the scripted result, not with the value last given to UpdateLiveState; a test
    // that needs the two to agree has to script it.
    int GetLiveState() override { return Record("GetLiveState", ""); }
    int UpdateASState(bool aSharing) override { return Record("UpdateASState", Args(aSharing)); }
    int StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) override {
        return Record("StartRtmpSend", Texts({aUrl, aApplication, aStream}));
    }
    int StopRtmpSend() override { return Record("StopRtmpSend", ""); }
    int GetRtmpStatus() override { return Record("GetRtmpStatus", ""); }
    int InviteH323User(char const* aGateway, char const* aMcu, char const* aUser, int aType) override {
        // The three texts come first and the type last, as in the parameter list.
        return Record("InviteH323User", Texts({aGateway, aMcu, aUser}) + "," + Args(aType));
    }
    int CallRespose(bool aFlag, int aValue, unsigned long aNodeId) override {
        return Record("CallRespose", Args(aFlag, aValue, aNodeId));
    }
    int GetUserViewState(unsigned int aNodeId) override { return Record("GetUserViewState", Args(aNodeId)); }
    int Transparent_SendUserData(unsigned long aLength, unsigned char const* aData) override {
        // The length stands before the colon and the bytes after it, the same layout as for
        // JoinConference. The casts only adapt the pointer and length types; the bytes are not
        // converted.
        return Record(
            "Transparent_SendUserData",
            Args(aLength) + ":" + Bytes(reinterpret_cast<char const*>(aData), static_cast<long>(aLength)));
    }

    // Leaves no entry in the record, unlike the calls above. A second call replaces the earlier
    // sink, and null removes it.
    void SetSink(IConfClientSink* aSink) { m_pSink = aSink; }
    // Null until SetSink was called, so a test must have the sink set before it raises an event
    // through it.
    IConfClientSink* Sink() const { return m_pSink; }

    // The id GetSelfID hands out. It is a plain field without a lock, so set it before another
    // thread can make that call.
    unsigned int m_nSelfId = 0;

private:
    // Borrowed: it is not deleted here, and must stay alive as long as a test raises events
    // through it.
    IConfClientSink* m_pSink = nullptr;
};

}  // namespace rttest
