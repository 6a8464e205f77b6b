// RT_IPC_SAP and the socket wrappers: one descriptor each, opened, bound, switched and closed here;
// the transports issue their own send and receive calls. The descriptor is closed only by Close().
#pragma once

#include "RtInetAddr.h"

class RT_IPC_SAP {
public:
    enum { NON_BLOCK = 0 };

    RT_IPC_SAP() : m_Handle(-1) {}

    int GetHandle() const { return m_Handle; }
    void SetHandle(int aHandle) { m_Handle = aHandle; }

    // ioctl on the descriptor.
    int Control(int aCmd, void* aArg) const;
    // NON_BLOCK sets or clears O_NONBLOCK: 0, or -1 with errno; any other value is refused (-1).
    int Enable(int aValue) const;
    int Disable(int aValue) const;

protected:
    int m_Handle;

private:
    int SetStatusFlag(int aFlag, bool aOn) const;
};

class CRtSocketBase : public RT_IPC_SAP {
public:
    // Closes a previous descriptor; aReuseAddr sets SO_REUSEADDR except on AF_UNIX. 0, or -1 with errno.
    int Open(int aFamily, int aType, int aProtocol, int aReuseAddr);
    // The result of close (0 when there was no descriptor); aReason is not used.
    int Close(int aReason = 0);

    int GetLocalAddr(CRtInetAddr& aAddr) const;
    int GetRemoteAddr(CRtInetAddr& aAddr) const;

    // The count, or -1 with errno (EAGAIN when a non-blocking socket has nothing to read).
    int Recv(char* aBuf, unsigned aLen, int aFlag = 0) const;

    int SetOption(int aLevel, int aOption, void const* aOptval, int aOptlen) const;
    // aOptlen: in the size of aOptval, out the size written.
    int GetOption(int aLevel, int aOption, void* aOptval, int* aOptlen) const;

protected:
    // An AF_INET socket of aType bound to aLocal; a failing bind closes it (-1 with errno).
    int OpenAndBind(int aType, int aReuseAddr, CRtInetAddr const& aLocal);
    // Closes the descriptor after a failed call, keeping that call's errno; -1.
    int CloseKeepErrno();
};

class CRtSocketStream : public CRtSocketBase {
public:
    using CRtSocketBase::Open;
    // A TCP socket.
    int Open(int aReuseAddr);
    // A TCP socket bound to aLocal; a failing bind closes it (-1 with errno).
    int Open(int aReuseAddr, CRtInetAddr const& aLocal);
};

class CRtSocketDgram : public CRtSocketBase {
public:
    using CRtSocketBase::Open;
    // A UDP socket without address reuse, bound to aLocal; -1 with errno on failure.
    int Open(CRtInetAddr const& aLocal);
};

// The first IPv4 address (network order) of the local host name; 0 when there is none.
unsigned int RtGetLocalIP();
