/*
 * Carries a site and a request from one thread to another: one event runs the request, the other
 * delivers its answer. Each takes a reference on both objects when made and returns them when
 * destroyed, so neither object can go while the event waits in a queue.
 */
#include "HttpClientEvents.h"

#include "RequestItem.h"
#include "RtDefines.h"
#include "SiteClient.h"

CHttpUseTPWorkerEvent::CHttpUseTPWorkerEvent(CSiteRTTP* aSite, CRequestItem* aRequest)
    : m_site(aSite), m_request(aRequest) {
    m_site->AddReference();
    m_request->AddReference();
}

CHttpUseTPWorkerEvent::~CHttpUseTPWorkerEvent() {
    m_request->ReleaseReference();
    m_site->ReleaseReference();
}

int CHttpUseTPWorkerEvent::OnEventFire() {
    if (!m_site || !m_request) return RT_ERROR_INVALID_ARG;
    return m_site->Request_i(m_request);
}

CHttpCompleteEvent::CHttpCompleteEvent(CSiteRTTP* aSite, CRequestItem* aRequest) : m_site(aSite), m_request(aRequest) {
    m_site->AddReference();
    m_request->AddReference();
}

CHttpCompleteEvent::~CHttpCompleteEvent() {
    m_request->ReleaseReference();
    m_site->ReleaseReference();
}

int CHttpCompleteEvent::OnEventFire() {
    // Answered first and unlisted by key afterwards; the event's own reference keeps the request
    // readable for both calls.
    m_site->Response(m_request, m_request->m_nResult);
    m_site->Cancel_i(m_request->GetKey(), 1);
    return RT_OK;
}
