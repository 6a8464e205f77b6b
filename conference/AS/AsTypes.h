// The small types of application sharing shared by its interfaces: share modes, the component
// states, the frame kind handed to the application and the viewer's action record.
#pragma once

enum SHARE_MODE {
    SHARE_MODE_APP = 16,
    SHARE_MODE_CONF_APP = 17,
    SHARE_MODE_DESKTOP = 18,
};

// One state for both roles of the component.
enum ASComponentState {
    AS_STATE_INITIAL = -1,
    AS_STATE_IDLE = 1,
    AS_STATE_SHARE_PAUSED = 22,
    AS_STATE_SHARING = 23,
    AS_STATE_VIEW_ENDED = 31,
    AS_STATE_VIEWING = 33,
    AS_STATE_AVAILABLE = 34,
    AS_STATE_UNSUBSCRIBED = 35,
};

enum SendDataType {
    SEND_DATA_TYPE_H264 = 2,
};

enum WndHandle_Type {
    WND_HANDLE_ONE = 0,
    WND_HANDLE_LIST = 1,
};

// A keyboard or mouse action of a controlling viewer: 12 bytes the application alone reads.
struct _tagActionNode {
    unsigned char m_bytes[12];
};
static_assert(sizeof(_tagActionNode) == 12, "action records are 12 bytes on the wire");
