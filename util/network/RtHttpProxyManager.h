// CRtHttpProxyManager: the process-wide choice of a proxy for a destination. It asks its proxy
// getters in turn, keeps the records it handed out, tells waiting observers of later answers and
// owns the credential request of HTTP authentication.
#pragma once

#include <vector>

#include "RtHttpProxyInfo.h"
#include "RtMutex.h"
#include "RtObserver.h"
#include "RtString.h"

class IRtHttpProxyInfoGetter;
class IRtHttpAuthInfoGetter;

class CRtHttpProxyManager : public IRtObserver {
public:
    // Answers of GetProxyInfo besides 0.
    enum { PROXY_NONE = 1, PROXY_PENDING = 2 };
    // Answers of GetAuthInfoFromDialog.
    enum { AUTH_INFO_OK = 1, AUTH_INFO_CANCELLED = 2, AUTH_INFO_INTERRUPTED = 3, AUTH_INFO_FAILURE = 4 };
    static int const kGetterCount = 3;
    static char const* const s_pszObserverTopic;

    static CRtHttpProxyManager* Instance();

    CRtHttpProxyManager();
    ~CRtHttpProxyManager() override;
    CRtHttpProxyManager(CRtHttpProxyManager const&) = delete;
    CRtHttpProxyManager& operator=(CRtHttpProxyManager const&) = delete;

    // 0 with a record (one reference for the caller; null means a direct connection), 1 when no
    // getter has a proxy, or a getter's other answer (2: the answer comes later).
    int GetProxyInfo(CRtString const& aHost, unsigned short aPort, CRtHttpProxyInfo*& aInfo);
    // Forgets the current choice: 10012 when another proxy is available (and now current), 0 when
    // all are used up (the getters are then reset).
    int ClearCacheProxy(CRtString const& aHost, unsigned short aPort);
    // For getters: 1 with a record (the equal one already kept, if any), 0 on failure. An empty
    // text chooses the direct connection and gives a null record.
    int CreateProxyInfo(CRtString const& aText, CRtHttpProxyInfo::PROXY_TYPE aType, CRtHttpProxyInfo*& aInfo);

    // Observers are told once of new proxy information, then forgotten.
    int AddObserver(IRtObserver* aObserver);
    int RemoveObserver(IRtObserver* aObserver);
    void OnObserve(char const* aTopic, void* aData) override;

    bool IsBrowerProxySet();

    // Asks the credential source for a user name and password for aChallenge's realm on the
    // holder's host and stores them in the holder: AUTH_INFO_* answers.
    int GetAuthInfoFromDialog(CRtString const& aChallenge, CRtHttpProxyInfo* aHolder, IRtObserver* aRequester);
    // Null until the first credential request.
    IRtHttpAuthInfoGetter* GetHttpAuthInfoGetter();

    // The text shown to the user: "host:port\n" and the realm of the challenge's last "realm=".
    static CRtString MakeAuthShowText(CRtString const& aChallenge, CRtHttpProxyInfo const& aHolder);

private:
    void InitGetterArray();
    void ReleaseRecords();

    CRtString m_strStartUp[kGetterCount];
    IRtHttpProxyInfoGetter* m_pGetters[kGetterCount] = {};
    bool m_bExhausted[kGetterCount] = {};
    CRtMutexThreadRecursive m_Mutex;
    // The first entry is null: the direct connection.
    std::vector<CRtHttpProxyInfo*> m_Records;
    // Index into m_Records of the next lookup's answer, -1 when none is chosen.
    int m_nCurrent = -1;
    std::vector<IRtObserver*> m_Observers;
    IRtHttpAuthInfoGetter* m_pAuthInfoGetter = nullptr;
};
