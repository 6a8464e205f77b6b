/*
 * Appends each request and its answer to a text file, which Record opens when needed and WriteFile
 * closes again after every entry.
 */
#include "WARespRecord.h"

#include "RtDefines.h"
#include "WebFieldHelpers.h"

bool CWARespRecord::Open(CRtString const& aName) {
    Close();
    m_strName = aName;
    // This mode fails for a missing file but keeps existing content; "w+t" would empty the file,
    // so it comes second.
    m_pFile = fopen(m_strName.c_str(), "r+t");
    if (!m_pFile) m_pFile = fopen(m_strName.c_str(), "w+t");
    return m_pFile != nullptr;
}

void CWARespRecord::Close() {
    if (m_pFile) fclose(m_pFile);
    m_pFile = nullptr;
}

int CWARespRecord::WriteFile(CRtString const& aText) {
    if (!m_pFile) return RT_ERROR_FAILURE;
    fseek(m_pFile, 0, SEEK_END);
    fwrite(aText.data(), 1, aText.size(), m_pFile);
    fflush(m_pFile);
    Close();
    return RT_OK;
}

void CWARespRecord::Record(unsigned long aRequest, CRtString const& aSent, CRtString const& aReceived) {
    if (!m_pFile && !Open(m_strName)) return;
    int n = snprintf(m_Buffer, sizeof(m_Buffer), "%s requ:%d, %s\n\tresp: %s\n", GetTimeStamp().c_str(),
                     static_cast<int>(aRequest), aSent.c_str(), aReceived.c_str());
    if (n < 0) return;
    // snprintf returns the untruncated length. With a 100-byte buffer, n becomes 99 and index 98
    // the newline, so a cut entry still ends its line.
    if (static_cast<size_t>(n) >= sizeof(m_Buffer)) {
        n = static_cast<int>(sizeof(m_Buffer) - 1);
        m_Buffer[n - 1] = '\n';
    }
    WriteFile(CRtString(m_Buffer, static_cast<size_t>(n)));
}
