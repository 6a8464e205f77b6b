/*
 * Holds the upper sink and the lower transport of a stacked connection and takes them down in one
 * fixed order, in Release, which the destructor also runs.
 */
#include "RtConnBase.h"

CRtConnBase::CRtConnBase() : m_pSink(nullptr), m_wStatus(0) {}

CRtConnBase::~CRtConnBase() {
    Release();
}

unsigned CRtConnBase::AddReference() {
    return CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::AddReference();
}

unsigned CRtConnBase::ReleaseReference() {
    return CRtReferenceControlTimerDeleteT<CRtMutexNullSingleThread>::ReleaseReference();
}

int CRtConnBase::OpenWithSink(IRtTransportSink* aSink) {
    m_pSink = aSink;
    return RT_OK;
}

IRtTransportSink* CRtConnBase::GetSink() {
    return m_pSink;
}

void CRtConnBase::Release() {
    // Cleared first, so nothing the lower transport does while ending reaches the upper sink
    // through m_pSink.
    m_pSink = nullptr;
    DropLowerTransport(0);
    m_Timer.Cancel();
}

void CRtConnBase::DropLowerTransport(int aReason) {
    if (!m_lowerTransport) return;
    m_lowerTransport->Disconnect(aReason);
    m_lowerTransport = nullptr;
}
