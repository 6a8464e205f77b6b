/*
 * Picks one proxy and keeps it as the answer to later lookups, whatever host they name.
 * GetProxyInfo asks the getters in order; a getter with a server calls back into CreateProxyInfo,
 * which files the record in m_Records and makes it current through m_nCurrent. This happens with
 * m_Mutex already held, so the mutex has to be recursive. ClearCacheProxy drops the choice and
 * searches again. Observers and the credential source are called after the guarded blocks have
 * ended.
 */
#include "RtHttpProxyManager.h"

#include <stdio.h>

#include <algorithm>

#include "RtAutoPtr.h"
#include "RtDebug.h"
#include "RtHttpAuthInfoGetter.h"
#include "RtHttpAuthenticator.h"
#include "RtHttpProxyInfoGetter.h"
#include "RtSingleton.h"
#include "RtStringUtil.h"

char const* const CRtHttpProxyManager::s_pszObserverTopic = "HttpProxyManager";

namespace {

typedef CRtMutexGuardT<CRtMutexThreadRecursive> CGuard;

// The realm after the last "realm=": quoted up to the closing quote, else up to a blank or the end.
CRtString RealmOfChallenge(CRtString const& aChallenge) {
    // The search needs a writable buffer, hence the copy.
    CRtString text(aChallenge);
    char needle[] = "realm=";
    char* pFound = rt_strcaserstr(&text[0], needle);
    if (!pFound) return CRtString();
    CRtString value(pFound + sizeof(needle) - 1);
    if (!value.empty() && value[0] == '"') {
        value.erase(0, 1);
        // Without a closing quote find gives npos, and substr then takes the whole rest.
        return value.substr(0, value.find('"'));
    }
    return value.substr(0, value.find(' '));
}

}  // namespace

CRtHttpProxyManager* CRtHttpProxyManager::Instance() {
    return CRtSingletonT<CRtHttpProxyManager>::Instance();
}

CRtHttpProxyManager::CRtHttpProxyManager() {
    RT_INFO_TRACE_THIS("CRtHttpProxyManager::CRtHttpProxyManager");
    // Index 0 has to stay the null entry: CreateProxyInfo selects it for a direct connection and
    // starts its search for equal records behind it.
    m_Records.push_back(nullptr);
    InitGetterArray();
}

CRtHttpProxyManager::~CRtHttpProxyManager() {
    ReleaseRecords();
}

void CRtHttpProxyManager::InitGetterArray() {
    // The other slots stay null and start as exhausted, which is what keeps GetProxyInfo from
    // calling through a null getter.
    m_pGetters[0] = CRtHttpProxyInfoGetterByUpperLayer::Instance();
    for (int i = 0; i < kGetterCount; ++i) {
        m_bExhausted[i] = false;
        if (!m_pGetters[i]) {
            m_bExhausted[i] = true;
            continue;
        }
        int rv = m_pGetters[i]->StartUp(m_strStartUp[i]);
        if (RT_FAILED(rv)) {
            RT_WARNING_TRACE("CRtHttpProxyManager::InitGetterArray, StartUp() failed! i=" << i << " rv=" << rv);
            m_pGetters[i] = nullptr;
            m_bExhausted[i] = true;
        }
    }
}

void CRtHttpProxyManager::ReleaseRecords() {
    // This gives up the list's own references only; a record still held by a caller lives on.
    for (CRtHttpProxyInfo* pInfo : m_Records)
        if (pInfo) pInfo->ReleaseReference();
    m_Records.clear();
}

int CRtHttpProxyManager::GetProxyInfo(CRtString const& aHost, unsigned short aPort, CRtHttpProxyInfo*& aInfo) {
    CGuard guard(m_Mutex);
    aInfo = nullptr;
    if (m_nCurrent >= 0) {
        aInfo = m_Records[m_nCurrent];
        if (aInfo) aInfo->AddReference();
        return RT_OK;
    }
    for (int i = 0; i < kGetterCount; ++i) {
        if (m_bExhausted[i]) continue;
        int rv = m_pGetters[i]->GetNextProxyInfo(aHost, aPort, aInfo);
        // A pending answer goes straight to the caller and leaves the getter unmarked, so the next
        // lookup asks it again.
        if (rv != PROXY_NONE) return rv;
        m_bExhausted[i] = true;
    }
    return PROXY_NONE;
}

int CRtHttpProxyManager::ClearCacheProxy(CRtString const& aHost, unsigned short aPort) {
    CGuard guard(m_Mutex);
    // Without this, the lookup below would return the old choice and ask no getter.
    m_nCurrent = -1;
    for (int i = 0; i < kGetterCount; ++i) {
        if (m_bExhausted[i]) continue;
        CRtHttpProxyInfo* pInfo = nullptr;
        int rv = GetProxyInfo(aHost, aPort, pInfo);
        // Only the answer matters here; the record itself stays alive through the reference
        // m_Records holds.
        if (pInfo) pInfo->ReleaseReference();
        // The lookup has made that proxy current: the caller's next GetProxyInfo returns it.
        if (rv != PROXY_NONE) return RT_ERROR_FOUND;
        m_bExhausted[i] = true;
    }
    for (int i = 0; i < kGetterCount; ++i) {
        // The null check matters: an empty slot must remain exhausted.
        if (m_pGetters[i] && m_pGetters[i]->Reset(aHost, aPort) != 0) m_bExhausted[i] = false;
    }
    return RT_OK;
}

int CRtHttpProxyManager::CreateProxyInfo(CRtString const& aText, CRtHttpProxyInfo::PROXY_TYPE aType,
                                         CRtHttpProxyInfo*& aInfo) {
    CGuard guard(m_Mutex);
    aInfo = nullptr;
    if (aText.empty()) {
        m_nCurrent = 0;
        return 1;
    }
    CRtAutoPtr<CRtHttpProxyInfo> pNew(new CRtHttpProxyInfo());
    if (RT_FAILED(pNew->Init(aText, aType))) {
        RT_ERROR_TRACE("CRtHttpProxyManager::CreateProxyInfo, Init() failed!");
        return 0;
    }
    // An equal record is reused, so credentials already stored in it stay in use and the new
    // object is dropped.
    auto found = std::find_if(m_Records.begin() + 1, m_Records.end(),
                              [&](CRtHttpProxyInfo* aKept) { return aKept->Equal(*pNew); });
    if (found == m_Records.end()) {
        // This reference belongs to m_Records and is given back in ReleaseRecords; the one taken
        // below is the caller's.
        pNew->AddReference();
        found = m_Records.insert(m_Records.end(), pNew.Get());
    }
    // The first real proxy gets index 1. Records are only appended while the manager lives, so an
    // index keeps its meaning.
    m_nCurrent = static_cast<int>(found - m_Records.begin());
    aInfo = *found;
    aInfo->AddReference();
    return 1;
}

int CRtHttpProxyManager::AddObserver(IRtObserver* aObserver) {
    RT_ASSERTE_RETURN(aObserver, RT_ERROR_INVALID_ARG);
    CGuard guard(m_Mutex);
    if (std::find(m_Observers.begin(), m_Observers.end(), aObserver) != m_Observers.end()) return RT_ERROR_FOUND;
    // The list holds bare pointers without a reference, so an observer must remove itself before
    // it is destroyed.
    m_Observers.push_back(aObserver);
    return RT_OK;
}

int CRtHttpProxyManager::RemoveObserver(IRtObserver* aObserver) {
    RT_ASSERTE_RETURN(aObserver, RT_ERROR_INVALID_ARG);
    CGuard guard(m_Mutex);
    auto found = std::find(m_Observers.begin(), m_Observers.end(), aObserver);
    if (found == m_Observers.end()) return RT_ERROR_NOT_FOUND;
    m_Observers.erase(found);
    return RT_OK;
}

void CRtHttpProxyManager::OnObserve(char const* aTopic, void* aData) {
    (void)aTopic;
    (void)aData;
    // The loop runs over a copy because RemoveObserver, and an observer that registers again from
    // its callback, change m_Observers. Whoever removes an observer successfully is the one to
    // tell it, so two simultaneous calls do not both report the same registration.
    std::vector<IRtObserver*> observers;
    {
        CGuard guard(m_Mutex);
        observers = m_Observers;
    }
    // Outside the lock; an observer that left meanwhile is not told.
    for (IRtObserver* pObserver : observers)
        if (RemoveObserver(pObserver) == RT_OK) pObserver->OnObserve(s_pszObserverTopic, nullptr);
}

bool CRtHttpProxyManager::IsBrowerProxySet() {
    CGuard guard(m_Mutex);
    // This looks at getters, not servers: one getter that started up is enough, even with no proxy
    // server set.
    return std::any_of(std::begin(m_pGetters), std::end(m_pGetters),
                       [](IRtHttpProxyInfoGetter* aGetter) { return aGetter != nullptr; });
}

CRtString CRtHttpProxyManager::MakeAuthShowText(CRtString const& aChallenge, CRtHttpProxyInfo const& aHolder) {
    // The longest port, 65535, needs six bytes with its terminator.
    char port[8];
    ::snprintf(port, sizeof(port), "%hu", aHolder.GetPort());
    // For host "proxy", port 8080 and the challenge Basic realm="Office", the text is
    // "proxy:8080", a line feed and "Office".
    return aHolder.GetHostName() + ":" + port + "\n" + RealmOfChallenge(aChallenge);
}

int CRtHttpProxyManager::GetAuthInfoFromDialog(CRtString const& aChallenge, CRtHttpProxyInfo* aHolder,
                                               IRtObserver* aRequester) {
    RT_ASSERTE_RETURN(aHolder, AUTH_INFO_FAILURE);
    // An unknown scheme ends here, before the user is asked for anything.
    if (!IRtHttpAuthenticator::IsKnownScheme(IRtHttpAuthenticator::GetSchemeFromChallenge(aChallenge)))
        return AUTH_INFO_FAILURE;
    CRtString show = MakeAuthShowText(aChallenge, *aHolder);

    IRtHttpAuthInfoGetter* pGetter = nullptr;
    {
        CGuard guard(m_Mutex);
        if (!m_pAuthInfoGetter) m_pAuthInfoGetter = CRtHttpAuthInfoGetterByUpperLayer::Instance();
        pGetter = m_pAuthInfoGetter;
    }

    CRtString user;
    CRtString password;
    // Without the lock: the request may wait for the user.
    int rv = pGetter->GetAuthInfoBlocked(show, 0, user, password, aRequester);
    // Only this answer changes the holder; after the others it keeps the credentials it had.
    if (rv == AUTH_INFO_OK) {
        RT_INFO_TRACE("CRtHttpProxyManager::GetAuthInfoFromDialog, user inputted the name and password.");
        aHolder->SetUserName(user);
        aHolder->SetPassword(password);
    } else if (rv == AUTH_INFO_INTERRUPTED) {
        RT_WARNING_TRACE("CRtHttpProxyManager::GetAuthInfoFromDialog, user interepted the dialog.");
    } else if (rv == AUTH_INFO_CANCELLED) {
        RT_WARNING_TRACE("CRtHttpProxyManager::GetAuthInfoFromDialog, user canneled the dialog.");
    }
    return rv;
}

IRtHttpAuthInfoGetter* CRtHttpProxyManager::GetHttpAuthInfoGetter() {
    CGuard guard(m_Mutex);
    return m_pAuthInfoGetter;
}
