// The bits of a roster entry's role word that conference control reads and writes.
#pragma once

enum : unsigned {
    ROLE_HOST = 0x80000000u,
    ROLE_PRESENTER = 0x40000000u,
    ROLE_ASSISTANT = 0x20000000u,
    ROLE_ATTENDEE = 0x10000000u,
    // The role classes above, cleared before one of them is set.
    ROLE_CLASS_BITS = 0xF0000000u,
    ROLE_LIVE_NODE = 0x00400000u,
    ROLE_HIDDEN = 0x00000800u,
    ROLE_TELEPHONE = 0x00000008u,
};
