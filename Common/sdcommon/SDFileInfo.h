// CSDFileInfo: one file of a share-data group: its description and its cached file in the block
// store, opened or created under the description's identifier and attached while the entry lives.
#pragma once

#include "RtAutoPtr.h"
#include "sdrecords.h"

class IFMFile;

class CSDFileInfo {
public:
    explicit CSDFileInfo(tagFileInfo const& aInfo);
    ~CSDFileInfo();
    CSDFileInfo(CSDFileInfo const&) = delete;
    CSDFileInfo& operator=(CSDFileInfo const&) = delete;

    tagFileInfo const& GetInfo() const { return m_info; }
    // Null when the store could not make the file.
    IFMFile* GetFile() const { return m_file.Get(); }

private:
    tagFileInfo m_info;
    CRtAutoPtr<IFMFile> m_file;
};
