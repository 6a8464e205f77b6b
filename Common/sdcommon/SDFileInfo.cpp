/*
 * Ties a file description to its file in the block store: the constructor opens or creates the
 * file and attaches it, and the destructor detaches it.
 */
#include "SDFileInfo.h"

#include "IFileManager.h"
#include "RtLog.h"

CSDFileInfo::CSDFileInfo(tagFileInfo const& aInfo) : m_info(aInfo) {
    IFileManager* manager = IFileManager::Instance();
    int ret = manager->GetFile(*m_file.ParaOut(), m_info.fileID, 0);
    // Creation is tried only when no file could be opened under this identifier.
    if (RT_FAILED(ret)) ret = manager->CreateFile(*m_file.ParaOut(), m_info);
    if (RT_FAILED(ret) || !m_file.Get()) {
        RT_ERROR_TRACE_THIS("CSDFileInfo::CSDFileInfo, CreateFile failed. ret=" << ret << ", fileHandle="
                                                                                << m_info.fileHandle
                                                                                << ", fileName=" << m_info.fileName);
        // The destructor tests this pointer, so clearing it keeps DetachFile paired with an
        // AttachFile that really ran.
        m_file = nullptr;
        return;
    }
    RT_INFO_TRACE_THIS("CSDFileInfo::CSDFileInfo, fileHandle=" << m_info.fileHandle << ", fileName=" << m_info.fileName);
    manager->AttachFile(m_info.fileID);
}

CSDFileInfo::~CSDFileInfo() {
    RT_INFO_TRACE_THIS("CSDFileInfo::~CSDFileInfo, fileHandle=" << m_info.fileHandle << ", fileName=" << m_info.fileName);
    if (m_file.Get()) IFileManager::Instance()->DetachFile(m_info.fileID);
}
