// The messages CFt receives from the other participants and the server, and the searches that
// resume transfers after a reconnection.
#include <limits.h>

#include "Ft.h"
#include "FtNames.h"
#include "RtLog.h"

// Turns the bytes into a message object and hands it to one handler by its type; empty input,
// bytes that make no message and types without a case are dropped. The casts rely on GetPduType
// matching the object's class. The message is destroyed on return, so the handlers must copy what
// they want to keep.
void CFt::OnReceiveData(COrvoSID const& aSrcID, COrvoSID const&, DATA_Priority, unsigned, unsigned aLength,
                        unsigned char* aData, unsigned) {
    RT_INFO_TRACE_THIS("CFTMgrData::OnReceiveData,srcId:" << aSrcID << ",dwDataLength:" << aLength);
    if (!aData || !aLength) return;
    CRtMessageBlock block(aLength, reinterpret_cast<char const*>(aData), CRtMessageBlock::WRAPS_CALLER_DATA, aLength);
    std::unique_ptr<CFTPdu> pdu(CFTPdu::StreamFrom(block));
    if (!pdu) return;
    switch (pdu->GetPduType()) {
        case FT_PDU_SHARE_FILE_REQUEST: {
            auto& request = static_cast<CFTPduShareFileRequest&>(*pdu);
            return OnAnnounce(aSrcID, request.m_strFilePath, nullptr, request.m_strSecondText, request);
        }
        case FT_PDU_SHARE_FILE_REQUEST_EX: {
            auto& request = static_cast<CFTPduShareFileRequestEx&>(*pdu);
            return OnAnnounce(aSrcID, request.m_strFilePath, &request.m_strFirstText, request.m_strThirdText, request);
        }
        case FT_PDU_FILE_STATUS: return OnFileStatus(aSrcID, static_cast<CFTPduFileStatus&>(*pdu));
        case FT_PDU_SEARCH_FILE_RESPONSE: return OnSearchAnswer(static_cast<CFTPduSearchFileResponse&>(*pdu));
        default: return;
    }
}

// Handles first and repeated announcements alike. An unknown handle gets a download entry and a
// record; a known one keeps its entry, may change its owner, and has its fetch notice sent again
// when the download is active and incomplete.
void CFt::OnAnnounce(COrvoSID const& aSource, CRtString const& aName, CRtString const* aUploadTime,
                     CRtString const& aDescription, CFTShareFileInfo const& aInfo) {
    RT_INFO_TRACE_THIS("CSendOrRece::OnShareFile");
    unsigned handle = aInfo.m_dwFileHandle;
    // Block numbers run from first to first + count - 1. With first 4294967290 and count 10 the
    // sum would wrap to 4, so the test below compares first with UINT_MAX - count, here
    // 4294967285, and drops the announcement.
    unsigned first = aInfo.m_dwWord1;
    unsigned count = aInfo.m_dwWord2;
    // No block range to fetch, or one that wraps.
    if (count == 0 || first > UINT_MAX - count) {
        RT_WARNING_TRACE_THIS("CFt::OnAnnounce, bad block range, handle=" << handle << ",first=" << first
                                                                          << ",count=" << count);
        return;
    }
    // A handle that belongs to an active local upload gets no download entry here, so this side
    // does not offer itself its own file.
    if (m_engine->FindUpload(handle)) return;
    CRtString name = m_engine->DecryptData(aName);
    CDownloadFileList* known = m_engine->FindDownload(handle);

    tagConfQXFileInfo record;
    record.UpdateUser = aInfo.m_strOwnerName;
    if (aUploadTime) {
        record.uploadtime = m_engine->DecryptData(*aUploadTime);
    } else if (known) {
        record.uploadtime = LocalTimeText();
    }
    // The sender chose the name, so directories are cut off before it goes into the record:
    // ..\x\a.txt leaves a.txt.
    record.fileName = SafeReceivedName(name, handle);
    record.nFileID = handle;
    record.strDescription = m_engine->DecryptData(aDescription);
    record.saveFileName = record.fileName;
    record.nFileSize = aInfo.m_dwFileSize;

    if (!known) {
        m_engine->AddDownload(std::unique_ptr<CDownloadFileList>(new CDownloadFileList(
            aInfo.m_OwnerNodeId, name, record.fileName, handle, aInfo.m_dwFileSize, first, count)));
        return m_engine->AddRecord(record);
    }
    // Only the file's owner may name another: else anyone could take it over and then withdraw it.
    if (aSource.GetNodeId() == known->GetOwner().GetNodeId()) {
        known->SetOwner(aInfo.m_OwnerNodeId);
    } else {
        RT_WARNING_TRACE_THIS("CFt::OnAnnounce, owner kept, handle=" << handle << ",src=" << aSource);
    }
    m_engine->AddRecord(record);
    if (m_engine->GetSession() && known->IsActive() && !known->IsComplete()) SendFetchNotice(*known);
}

void CFt::OnFileStatus(COrvoSID const& aSource, CFTPduFileStatus const& aStatus) {
    if (aStatus.m_nStatus != CFTPduFileStatus::FILE_STATUS_REMOVED) return;
    unsigned handle = aStatus.m_dwFileHandle;
    CDownloadFileList* download = m_engine->FindDownload(handle);
    // Only a file's owner withdraws it; a local upload is never withdrawn from outside.
    if (!download || download->GetOwner().GetNodeId() != aSource.GetNodeId()) {
        RT_WARNING_TRACE_THIS("CFt::OnFileStatus, withdrawal dropped, handle=" << handle << ",src=" << aSource);
        return;
    }
    // The record goes before the sink hears of the deletion, so a lookup in Files() from inside
    // the event does not find it. The entry itself stays in the download list, merely unavailable;
    // FindDownload then passes over it, and a new announcement of the handle makes a fresh one.
    m_engine->Files().erase(static_cast<int>(handle));
    m_engine->Deleted(static_cast<int>(handle));
    download->SetAvailable(false);
    download->Cancel();
}

// m_wValue1 repeats the purpose given in the search and so tells downloads from uploads. For a
// download, result 1 retires the entry, 0 resumes it if blocks are still to be written, and other
// values change nothing.
void CFt::OnSearchAnswer(CFTPduSearchFileResponse const& aAnswer) {
    unsigned handle = aAnswer.m_dwFileHandle;
    unsigned short result = aAnswer.m_wValue2;
    if (aAnswer.m_wValue1 == CFTPduSearchFileRequest::SEARCH_AFTER_REENROLL) {
        RT_INFO_TRACE_THIS("CFt::OnResponseSearchFile, filehandle:" << handle
                                                                    << ", filetype:FT_TYPE_DOWNLOAD, result:" << result);
        CDownloadFileList* download = m_engine->FindDownload(handle);
        if (!download) return;
        if (result == 1) {
            download->SetAvailable(false);
            download->Cancel();
            return;
        }
        // -1 has to be tested before the cast, since as unsigned it is 4294967295 and a download
        // with nothing written would look complete.
        bool behind = download->GetLastWritten() == -1 ||
                      static_cast<unsigned>(download->GetLastWritten()) < download->GetLastBlock();
        if (result != 0 || !m_engine->GetSession() || !download->IsActive() || download->IsComplete() || !behind)
            return;
        SendFetchNotice(*download);
        // With block 7 received last, block 8 is requested. The number is recorded before the
        // request goes out, so it is in place when the answer comes.
        unsigned next = download->GetLastReceived() + 1;
        download->SetRequestedBlock(next);
        m_engine->GetSession()->RetrieveShareData(handle, next, 1, IShareData::RETRIVE_PRIVILEDGE_DEFAULT, 1);
    } else if (aAnswer.m_wValue1 == CFTPduSearchFileRequest::SEARCH_RESUME_UPLOADS) {
        RT_INFO_TRACE_THIS("CFt::OnResponseSearchFile, filehandle:" << handle
                                                                    << ", filetype:FT_TYPE_UPLOAD, result:" << result);
        if (CUploadFileList* upload = m_engine->FindUpload(handle)) m_engine->RestartUpload(*upload);
    }
}

// This only asks; an upload restarts when its own answer reaches OnSearchAnswer.
void CFt::SearchPendingUploads() {
    for (CUploadFileList* upload : m_engine->ActiveUploads()) {
        CFTPduSearchFileRequest search(upload->GetPath(), upload->GetHandle(),
                                       CFTPduSearchFileRequest::SEARCH_RESUME_UPLOADS);
        m_engine->SendPdu(search, m_engine->GetNoticeAddress());
    }
}

// Asks about idle downloads as well as running ones, because answer 1 must also retire an entry
// that nobody is fetching.
void CFt::SearchPendingDownloads() {
    for (CDownloadFileList* download : m_engine->AvailableDownloads()) {
        CFTPduSearchFileRequest search(download->GetName(), download->GetHandle(),
                                       CFTPduSearchFileRequest::SEARCH_AFTER_REENROLL);
        m_engine->SendPdu(search, m_engine->GetNoticeAddress());
    }
}
