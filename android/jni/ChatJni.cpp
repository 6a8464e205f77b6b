// Natives of the Java class ChatJni: in-meeting chat.
#include <jni.h>

#include "JNIChat.h"
#include "JniByteArrayCopy.h"
#include "JniConfController.h"
#include "RtLog.h"

#define CHAT_NATIVE(name) Java_com_vedezadodu_conference_chat_jni_ChatJni_##name

extern "C" {

JNIEXPORT void JNICALL CHAT_NATIVE(sendChatData)(JNIEnv* env, jclass, jbyteArray firstText, jint firstLength,
                                                 jbyteArray secondText, jint secondLength, jint destUserId,
                                                 jboolean isPublic) {
    RT_INFO_TRACE("Java_com_vedezadodu_conference_chat_jni_ChatJni_sendChatData(0),env:"
                  << (void const*)env << ",isPubilc" << (int)isPublic << ",msgLength = " << secondLength);
    // A null array or a length beyond its array is refused before anything is read.
    CJniByteArrayCopy first(env, firstText, firstLength);
    CJniByteArrayCopy second(env, secondText, secondLength);
    if (!first.IsValid() || !second.IsValid()) return;
    RT_INFO_TRACE("*****Start SendChatData*********m_bIsPublic=" << (int)isPublic);
    if (CJNIChat* wrapper = JniConfController::getInstance()->GetChatWrapper())
        wrapper->SendData(static_cast<unsigned int>(destUserId), first.Data(), first.Length(), second.Data(),
                          second.Length(), isPublic != JNI_FALSE);
}

}  // extern "C"
