// JniIMClientSink: the IM component's events to the Java ImCallback, on the thread that raised them
// (the main worker thread).
#pragma once

#include "IIMClient.h"
#include "JniSinkBase.h"

class JniIMClientSink : public CJniSinkBase, public IIMClientSink {
public:
    void OnReviceIMMsg(char const* aData, int aLength) override;
    void OnUserStatus(char const* aXml, int aLength) override;
    void OnLoginIM(int aResult) override;
    void OnPresence(unsigned long aUserId, int aStatus) override;
    void OnOfflineNotice() override;

private:
    // The line of an event that found no JNIEnv.
    static void ReportNoEnv(ECallResult aResult, char const* aEvent);
    // A void method of one string that aMakeText(env) makes.
    template <class MakeText>
    void CallWithText(char const* aEvent, char const* aName, MakeText aMakeText);
};
