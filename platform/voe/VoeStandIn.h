// CVoeStandIn: the stand-in voice engine of this machine. Capture reads <folder>/capture.wav,
// each play channel writes <folder>/play_<id>.wav, every call is a line of <folder>/calls.log
// ("engine<n> Name(arguments) = result"), and <folder>/results ("Name value" lines) replaces the
// result of the calls it names. QV_VOE_FAIL_CREATE=1 makes the factory fail; 2 makes it answer
// success without an object.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "IQvVoeExWrapper.h"
#include "VoeCallLog.h"
#include "VoeCapture.h"
#include "VoePlayChannel.h"

class CVoeStandIn : public IQvVoeExWrapper {
public:
    explicit CVoeStandIn(unsigned aNumber);
    ~CVoeStandIn();

    // The factory's own line, written before the folder is known.
    void LogCreated(int aResult);

    int Reserved1() override;
    int Reserved2() override;
    int InitVoiceEngine(char const* aWorkFolder, int aFlag, JavaVM* aVm, jobject aContext) override;
    int UnInitVoiceEngine() override;
    int SetVoeSink(IQvVoeExWrapperSink* aSink) override;
    int Reserved3() override;
    int StartRecord(int aCodec) override;
    int Reserved4() override;
    int StopRecord(int aFlag) override;
    int SetProcessStatus(int aKind, int aOn) override;
    int SetAecmMode(int aMode) override;
    int CreatePlayChannel(int* aChannelId) override;
    int InputPlayData(int aChannelId, unsigned char* aPacket, int aLength) override;
    int StartPlay(int aChannelId) override;
    int StopPlayChannel(int aChannelId) override;
    int DestroyPlayChannel(int* aChannelId) override;

private:
    // Logs the call and returns its result, replaced when the results file names the call.
    int Done(char const* aName, std::string const& aArguments, int aResult);
    std::string Folder();
    void DeliverFrame(unsigned char* aPacket, int aLength, short aEnergy, unsigned char* aPcm, int aPcmLength);

    std::string const m_name;
    CVoeCallLog m_log;
    std::mutex m_stateLock;
    std::string m_folder;
    // Held while a callback runs, so that SetVoeSink returns only once it has returned.
    std::recursive_mutex m_sinkLock;
    IQvVoeExWrapperSink* m_pSink = nullptr;
    std::mutex m_recordLock;
    CVoeCapture m_capture;
    std::mutex m_playLock;
    std::map<int, std::unique_ptr<CVoePlayChannel>> m_channels;
    int m_lastChannel = 0;
};
