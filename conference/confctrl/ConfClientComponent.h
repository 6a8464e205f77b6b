// IConfClientComponent: the conference-control component (type 1), a facade over one CConfClient
// that the container creates and the JNI bridge drives.
#pragma once

#include "ComponentBase.h"
#include "IConfClient.h"
#include "IConfData.h"

// A forward declaration is enough for the pointer member and spares includers ConfClient.h. The
// delete must stay in the .cpp, where the type is complete.
class CConfClient;

// The two bases may sit at different addresses inside the object, so convert pointers through this
// type and never reinterpret one base as the other.
class IConfClientComponent : public IConfClient, public IComponentBase {
public:
    IConfClientComponent();
    ~IConfClientComponent() override;
    // A copy would share m_pImpl, and both destructors would delete it.
    IConfClientComponent(IConfClientComponent const&) = delete;
    IConfClientComponent& operator=(IConfClientComponent const&) = delete;

    // Pair it with DestoryInstance rather than a plain delete, so that the caller's pointer is
    // cleared too.
    static int CreateInstance(IConfClientComponent** aOut);
    // Frees the implementation, then the facade; clears *aComponent.
    static int DestoryInstance(IConfClientComponent** aComponent);

    // Each forwards to the implementation; 0 once it is gone.
    int JoinConference(char const* aXml, int aLength) override;
    // The mode goes through unchanged. The join code itself passes 2 before a fresh join and 1
    // when it gives an attempt up.
    int LeaveConference(int aMode) override;
    int GetSelfID(unsigned int* aNodeId) override;
    int CloseConference() override;
    int KickUser(unsigned int aNodeId) override;
    int UserRole2Host(unsigned int aNodeId) override;
    int UserRole2Presentor(unsigned int aNodeId) override;
    int UserRole2Assistant(unsigned int aNodeId) override;
    int UserRole2Attendee(unsigned int aNodeId) override;
    int SetUserRole(unsigned int aNodeId, unsigned int aOldRole, unsigned int aNewRole) override;
    int SetUserPriviledge(unsigned int aUser, unsigned int aPrivilege) override;
    int SetUserName(unsigned int aNodeId, char* aName, int aLength) override;
    int BeginRecord(bool aBegin) override;
    int InvitePhones(char* aNumber, int aNumberLength, char* aName, int aNameLength) override;
    int CancelInvitePhone(char* aNumber, int aLength) override;
    int IsSupportSvc() override;
    int IsSupportCloudRecord() override;
    // The first bool is the third argument and the second the seventh, with plain ints around
    // them; count positions when calling.
    int StartLocalRecord(char* aPath, int aArg1, bool aAudio, int aArg2, int aArg3, int aArg4, bool aVideo,
                         int aArg5, int aArg6, int aArg7, int aArg8) override;
    int StopLocalRecord() override;
    int StartRecordPCMFile(char* aPath) override;
    int StopRecordPCMFile() override;
    int BeginCloudRecord(unsigned int aValue1, unsigned int aValue2, unsigned int aValue3,
                         unsigned int aValue4) override;
    int StopCloudRecord() override;
    int SetMeetingBox() override;
    int SetMixVideo() override;
    int SetLayout(unsigned int aLayoutType, unsigned int aPosition) override;
    int UpdateLiveState(int aState) override;
    int GetLiveState() override;
    int UpdateASState(bool aSharing) override;
    int StartRtmpSend(char const* aUrl, char const* aApplication, char const* aStream) override;
    int StopRtmpSend() override;
    int GetRtmpStatus() override;
    int InviteH323User(char const* aGatewayIp, char const* aMcuIp, char const* aUserName, int aType) override;
    int CallRespose(bool aFlag, int aValue, unsigned long aNodeId) override;
    int GetUserViewState(unsigned int aNodeId) override;
    int Transparent_SendUserData(unsigned long aLength, unsigned char const* aData) override;

    // The sink is held as a raw pointer and used from timer and conference callbacks, so it must
    // outlive them or be replaced first.
    virtual void SetSink(IConfClientSink* aSink);
    virtual IConfClientSink* GetSink();
    virtual void SetComponents(tagComponetNode** aList, int aCount);
    virtual void SetConfdata(IConfData* aConfData);
    // A fixed answer that does not touch m_pImpl, so it stays valid after DestroyComponent.
    _COMPONENT_TYPE GetComponentType() const override { return COMPONENT_TYPE_CONFCLIENT; }
    // May be called repeatedly; the facade itself stays allocated.
    void DestroyComponent() override;

private:
    // Owned by this object. Null means destroyed, the state that the forwarders test for.
    CConfClient* m_pImpl;
};
