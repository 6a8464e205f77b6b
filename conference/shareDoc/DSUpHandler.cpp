/*
 * Passes each request to the next link until a class that overrides the method answers it. CDSPage
 * and CDSDocment override none of these methods, so a call made on a page runs through its
 * document unchanged. The link is a plain pointer that is not owned, and it must outlive the
 * object that holds it. At the end of the chain a call returns RT_ERROR_FAILURE, or null for the
 * roster.
 */
#include "DSUpHandler.h"

#include "DsPdu.h"
#include "EMArchive.h"
#include "RtDefines.h"
#include "RtLog.h"

namespace {
// Grow step of the archive a message is written into.
const int kPduGrowStep = 4096;
}  // namespace

int CDSUpHandler::SendPdu(CDsPduBase& aPdu) {
    // The archive owns the bytes and goes away on return, so SendData gets them for the length of
    // the call only.
    CEMMemArchive archive(kPduGrowStep);
    aPdu.SerializeToArchive(archive);
    return SendData(archive.GetArchiveSize(), archive.GetBuffer());
}

unsigned CDSUpHandler::OwnNodeID() {
    COrvoRosterInfo* roster = GetDsRosterInfo();
    return roster ? roster->GetNodeId().GetBuffer() : 0;
}

COrvoRosterInfo* CDSUpHandler::GetDsRosterInfo() {
    return m_pUpHandler ? m_pUpHandler->GetDsRosterInfo() : nullptr;
}

int CDSUpHandler::SendData(unsigned aLength, unsigned char* aData) {
    return m_pUpHandler ? m_pUpHandler->SendData(aLength, aData) : RT_ERROR_FAILURE;
}

// A subclass that overrides just one SendData hides the other overload from calls made through
// that subclass, so the two belong together.
int CDSUpHandler::SendData(COrvoSID const& aDest, DATA_Priority aPriority, unsigned aFlag, unsigned aLength,
                           unsigned char* aData) {
    return m_pUpHandler ? m_pUpHandler->SendData(aDest, aPriority, aFlag, aLength, aData) : RT_ERROR_FAILURE;
}

int CDSUpHandler::OnCommand(CDSCmdBase* aCommand) {
    // Every link that uses this base version writes the trace, so one command from a page is
    // logged for the page and again for its document.
    RT_INFO_TRACE("CDSUpHandler::OnCommand(CDSCmdBase* pNewCmd)");
    return m_pUpHandler ? m_pUpHandler->OnCommand(aCommand) : RT_ERROR_FAILURE;
}

int CDSUpHandler::GetOption(unsigned aType, void* aValue) {
    return m_pUpHandler ? m_pUpHandler->GetOption(aType, aValue) : RT_ERROR_FAILURE;
}

// Without a next link aOut and aOutLength are left untouched, so the result must be checked before
// they are used.
int CDSUpHandler::EncryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    return m_pUpHandler ? m_pUpHandler->EncryptData(aIn, aLength, aOut, aOutLength) : RT_ERROR_FAILURE;
}

int CDSUpHandler::DecryptData(unsigned char* aIn, unsigned aLength, unsigned char* aOut, unsigned& aOutLength) {
    return m_pUpHandler ? m_pUpHandler->DecryptData(aIn, aLength, aOut, aOutLength) : RT_ERROR_FAILURE;
}

int CDSUpHandler::SetFirstShareData(unsigned aFile, unsigned aBlock) {
    return m_pUpHandler ? m_pUpHandler->SetFirstShareData(aFile, aBlock) : RT_ERROR_FAILURE;
}

// The handle is returned through aFile, by reference along the whole chain; with no next link it
// keeps its old value.
int CDSUpHandler::AllocFileHandle(unsigned& aFile, CRtString const& aName, unsigned aBegBlock, unsigned aBlockNum) {
    return m_pUpHandler ? m_pUpHandler->AllocFileHandle(aFile, aName, aBegBlock, aBlockNum) : RT_ERROR_FAILURE;
}

int CDSUpHandler::SendShareData(unsigned aFile, unsigned aBlock, unsigned aLength, unsigned char* aData,
                                int aForce) {
    return m_pUpHandler ? m_pUpHandler->SendShareData(aFile, aBlock, aLength, aData, aForce) : RT_ERROR_FAILURE;
}

int CDSUpHandler::RetrieveShareData(unsigned aFile, unsigned aBlock, unsigned aCount, int aPriority, int aFlag) {
    return m_pUpHandler ? m_pUpHandler->RetrieveShareData(aFile, aBlock, aCount, aPriority, aFlag)
                        : RT_ERROR_FAILURE;
}

int CDSUpHandler::CancelAllShareData(unsigned aFile) {
    return m_pUpHandler ? m_pUpHandler->CancelAllShareData(aFile) : RT_ERROR_FAILURE;
}

int CDSUpHandler::CancelAllRetriveData(unsigned aFile, int aRemoveCache) {
    return m_pUpHandler ? m_pUpHandler->CancelAllRetriveData(aFile, aRemoveCache) : RT_ERROR_FAILURE;
}
