#include "RecordingContainer.h"

#include <stdio.h>

#include <mutex>

#include "JniConfController.h"
#include "RtThread.h"

namespace {

std::mutex s_Mutex;
std::string s_Calls;
rttest::CRecordingConfClient* s_pConfClient = nullptr;

}  // namespace

bool OnMainWorkerThread() {
    return m_pMainThread && CRtThreadManager::IsThreadEqual(m_pMainThread->GetThreadId(), pthread_self());
}

CRecordingContainer::~CRecordingContainer() {
    delete s_pConfClient;
    s_pConfClient = nullptr;
}

int CRecordingContainer::ConfInit(char*, int) {
    Record("ConfInit");
    delete s_pConfClient;
    s_pConfClient = new rttest::CRecordingConfClient();
    return 0;
}

int CRecordingContainer::ConfExit(char*, int) {
    Record("ConfExit");
    delete s_pConfClient;
    s_pConfClient = nullptr;
    return 0;
}

CJniComponentSet CRecordingContainer::GetComponentSet() {
    CJniComponentSet set;
    set.pConfClient = s_pConfClient;
    return set;
}

void CRecordingContainer::SetConfClientSink(IConfClientSink* aSink) {
    if (s_pConfClient) s_pConfClient->SetSink(aSink);
}

void CRecordingContainer::Record(char const* aName) {
    // Also on standard output, for a scenario that ends with the process.
    printf("container: %s@%s\n", aName, OnMainWorkerThread() ? "main" : "caller");
    fflush(stdout);
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (!s_Calls.empty()) s_Calls += ' ';
    s_Calls += aName;
    s_Calls += OnMainWorkerThread() ? "@main" : "@caller";
}

std::string CRecordingContainer::Calls() {
    std::lock_guard<std::mutex> lock(s_Mutex);
    return s_Calls;
}

IJniComponentHost* CRecordingContainer::Create() {
    return new CRecordingContainer();
}

rttest::CRecordingConfClient* CRecordingContainer::ConfClient() {
    return s_pConfClient;
}
