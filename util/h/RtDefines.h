// Result codes and result tests shared by every subsystem.
#pragma once

#define RT_OK 0

#define RT_ERROR_BASE 10000
#define RT_ERROR_FAILURE 10001              // failure
#define RT_ERROR_NOT_INITIALIZED 10002      // not initialised or stopped
#define RT_ERROR_ALREADY_INITIALIZED 10003  // wrong order or already created
#define RT_ERROR_NOT_IMPLEMENTED 10004      // not handled or unrecognised option
#define RT_ERROR_NULL_POINTER 10005         // missing object or timer queue
#define RT_ERROR_UNEXPECTED 10006           // cannot create, or string too long
#define RT_ERROR_OUT_OF_MEMORY 10007
#define RT_ERROR_INVALID_ARG 10008
#define RT_ERROR_NOT_AVAILABLE 10009
#define RT_ERROR_PENDING 10010
#define RT_ERROR_NOT_FOUND 10011
#define RT_ERROR_FOUND 10012         // already exists
#define RT_ERROR_PARTIAL_DATA 10013  // a send that would block, a short read
#define RT_ERROR_TIMEOUT 10014
#define RT_ERROR_INVALID_STATE 10015

// A protocol-unit factory has no class for the received type.
#define RT_ERROR_NO_SUCH_PDU 1236
// The ping-server decoder has no class for the received type.
#define RT_ERROR_NO_SUCH_PING_SVR_PDU 11100

// A descriptor that is not open.
#define RT_INVALID_HANDLE (-1)

#define RT_SUCCEEDED(rv) ((rv) == RT_OK)
#define RT_FAILED(rv) ((rv) != RT_OK)

// Network reasons.
#define RT_ERROR_NETWORK_SOCKET_ERROR 20001     // a socket call failed, or a transport ended from below
#define RT_ERROR_NETWORK_SOCKET_CLOSE 20003     // closed: UDP transport off its endpoint, peer's disconnect
#define RT_ERROR_NETWORK_CONNECT_ERROR 20005    // a connect could not be started
#define RT_ERROR_NETWORK_CONNECT_TIMEOUT 20006  // a connect or handshake took too long
#define RT_ERROR_NETWORK_DNS_FAILURE 20007      // host name not resolved
#define RT_ERROR_NETWORK_PROXY_SERVER_ERROR 20008  // HTTP: a proxy answered 5xx, or authentication failed
#define RT_ERROR_NETWORK_NO_PROXY 20009            // the awaited proxy answer was negative
#define RT_ERROR_NETWORK_RLBTCP_INVALID_PDU 20025  // reliable TCP: invalid unit type or length
