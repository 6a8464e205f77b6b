// CRtPipe: a connected local socket pair used as a one-way byte channel between threads.
#pragma once

class CRtPipe {
public:
    CRtPipe();
    ~CRtPipe();
    CRtPipe(CRtPipe const&) = delete;
    CRtPipe& operator=(CRtPipe const&) = delete;

    // aSize (at most 0xFFFF) becomes the receive buffer of the read end and the send buffer of the write end.
    int Open(unsigned aSize);
    int Close();
    // 0, or -1 with errno set.
    int SetReadNonBlocking();

    int GetReadHandle() const { return m_Handles[0]; }
    int GetWriteHandle() const { return m_Handles[1]; }

private:
    int m_Handles[2];
};
