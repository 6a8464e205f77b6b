// The stand-in's own face for tests: every call it took, with its arguments, and the switches that
// make a creation fail or set the publisher's status. Not part of the outside tool's interface.
#pragma once

#include <string>
#include <vector>

#include "MMTool.h"

namespace mmtool {

struct CCall {
    // "InitMMTool", "CreateQXNFileRecorder", "StartRecorder", "WriteMediaData", "StopRecorder",
    // "DestroyQXNFileRecorder", "CreateQXNRTMPPublisher", "Init", "GetPublisherStatus",
    // "StopPublisher", "DestroyQXNRTMPPublisher".
    std::string m_name;
    // The recorder or publisher called (null for the tool's start and a failed creation).
    void const* m_object = nullptr;
    // StartRecorder and Init: the record, its texts copied (empty for a null pointer).
    MMToolStreamConfig m_config = MMToolStreamConfig();
    std::string m_url;
    std::string m_application;
    std::string m_stream;
    bool m_textsSet[3] = {false, false, false};
    // WriteMediaData.
    int m_mediaType = 0;
    std::string m_data;
    int64_t m_time = 0;
    int m_isAudio = 0;
};

__attribute__((visibility("default"))) std::vector<CCall> Calls();
// The calls of one name, in order.
__attribute__((visibility("default"))) std::vector<CCall> CallsOf(std::string const& aName);
// Forgets the calls and the switches.
__attribute__((visibility("default"))) void Reset();
// The next creation of that kind fails (MMT_FAILED, no object).
__attribute__((visibility("default"))) void FailNextRecorder();
__attribute__((visibility("default"))) void FailNextPublisher();
__attribute__((visibility("default"))) void SetPublisherStatus(int aStatus);

}  // namespace mmtool
