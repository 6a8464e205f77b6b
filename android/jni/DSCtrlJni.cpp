// Natives of the Java class DSCtrlJni: documents, whiteboards, pages and their annotations. Each
// builds one command, has the component handle it on the main worker thread and waits for it.
#include <jni.h>

#include <string>

#include "DSCmd.h"
#include "JNIDS.h"
#include "JniAnnotation.h"
#include "JniByteArrayCopy.h"
#include "JniConfController.h"
#include "JniString.h"
#include "RtLog.h"

// Spells the symbol under which the Java VM looks up a native. The package, class and method names
// are part of it, so renaming any of them in Java needs the same change here.
#define DS_NATIVE(name) Java_com_vedezadodu_conference_shareDoc_jni_DSCtrlJni_##name

namespace {

// The same prefix as a string literal, joined to the native's name in the trace lines. It has to
// be kept in step with DS_NATIVE by hand.
#define DS_EXPORT "Java_com_vedezadodu_conference_shareDoc_jni_DSCtrlJni_"

// Without a wrapper the command is dropped silently, and whatever is read back from it afterwards
// is what it held before the call. Commands here are locals of the caller, so they and the buffers
// they point to must stay alive until SendCommend returns.
void Send(CDSCmdBase& aCommand) {
    if (CJNIDS* wrapper = JniConfController::getInstance()->GetDsWrapper()) wrapper->SendCommend(&aCommand);
}

// A new document of the title: the id the component gave it, 0 when refused.
jint NewDoc(JNIEnv* aEnv, jstring aTitle, int aPageCount, int aDocType) {
    std::string title;
    // A title that cannot be read ends the call before a command is built.
    if (!JniGetStringUtf8(aEnv, aTitle, title)) return 0;
    CDSCmdNewDoc command(true);
    command.Init(0, title.c_str(), aPageCount, 0);
    // Type 0 means that SetDocType is not called and the command keeps the type it was constructed
    // with, which is how shareDoc uses it.
    if (aDocType) command.SetDocType(aDocType);
    Send(command);
    // The id is read from the command itself, so this line depends on Send returning only after
    // the component has handled it.
    return static_cast<jint>(command.GetDocID());
}

// For commands that need nothing but Init with plain numbers. The command type is named by the
// caller and the argument types are deduced. Each argument is cast to unsigned, so a jint of -1
// reaches Init as 0xFFFFFFFF.
template <class Command, class... Args>
void SendInit(Args... aArgs) {
    Command command;
    command.Init(static_cast<unsigned>(aArgs)...);
    Send(command);
}

// A new annotation on the page: the id the component assigned, -1 for a refused annotation.
jint SendAnnotation(jint aDocId, jint aPageId, JniAnnotation::CAnt aObject) {
    // The object is moved into JniAnnotation::Send and must not be used here afterwards. The
    // lambda only wraps the annotation it is given in a command for this page; the id returned to
    // Java is the result of JniAnnotation::Send.
    return JniAnnotation::Send(std::move(aObject), [aDocId, aPageId](qxnconf::CQXAntBase* aAnnotation) {
        CDSCmdNewAnt command;
        command.Init(static_cast<unsigned>(aDocId), static_cast<unsigned>(aPageId), aAnnotation);
        Send(command);
    });
}

}  // namespace

extern "C" {

// Passes document type 0, so NewDoc leaves the type alone. The page count goes into the command as
// Java gave it.
JNIEXPORT jint JNICALL DS_NATIVE(shareDoc)(JNIEnv* env, jclass, jstring title, jint pageCount) {
    RT_INFO_TRACE(DS_EXPORT "shareDoc pagecount:" << pageCount);
    return NewDoc(env, title, pageCount, 0);
}

// A board starts as a document of one page with the whiteboard type; further pages are asked for
// through newBoardPage.
JNIEXPORT jint JNICALL DS_NATIVE(newBoard)(JNIEnv* env, jclass, jstring title) {
    RT_INFO_TRACE(DS_EXPORT "newBoard");
    return NewDoc(env, title, 1, DS_DOCTYPE_WHITEBOARD);
}

// The result is the constant 1 and says nothing about how the command fared.
JNIEXPORT jint JNICALL DS_NATIVE(newBoardPage)(JNIEnv*, jclass, jint docId, jint width, jint height) {
    RT_INFO_TRACE(DS_EXPORT "newBoardPage DocId:" << docId << "pagewidth:" << width << "pageheight:" << height);
    CDSCmdNewPage command;
    // Java gives no page id here: the page position of Init gets a constant 1, where newPage
    // passes its pageId.
    command.Init(static_cast<unsigned>(docId), 1, static_cast<unsigned>(width), static_cast<unsigned>(height));
    command.SetDocType(DS_DOCTYPE_WHITEBOARD);
    Send(command);
    return 1;
}

// Sends two commands in a fixed order, first the page and then its picture, because the second one
// refers to the page by the same two ids. Width and height go into both.
JNIEXPORT void JNICALL DS_NATIVE(newPage)(JNIEnv* env, jclass, jint docId, jint pageId, jint width, jint height,
                                          jbyteArray data, jint length) {
    RT_INFO_TRACE(DS_EXPORT "newPage DocId:" << docId << ",PageId:" << pageId << "pagewidth:" << width
                            << "pageheight:" << height);
    // The picture must lie within its array: a refused one sends neither command.
    CJniByteArrayCopy picture(env, data, length);
    if (!picture.IsValid()) return;
    SendInit<CDSCmdNewPage>(docId, pageId, width, height);
    CDSCmdPageData pageData;
    // The length comes from the copy and not from the Java argument, so it matches the data
    // pointer beside it. The bytes belong to picture, which lives until this native returns; that
    // is long enough only because Send waits.
    pageData.Init(static_cast<unsigned>(docId), static_cast<unsigned>(pageId), static_cast<unsigned>(picture.Length()),
                  reinterpret_cast<unsigned char*>(picture.Data()), static_cast<unsigned>(width),
                  static_cast<unsigned>(height));
    // The bytes are declared to be JPEG without being looked at, so Java has to supply them in
    // that format.
    pageData.SetPictureType(DS_PICTURE_JPEG);
    Send(pageData);
}

JNIEXPORT void JNICALL DS_NATIVE(switchDoc)(JNIEnv*, jclass, jint docId) {
    RT_INFO_TRACE(DS_EXPORT "switchDoc DocId:" << docId);
    SendInit<CDSCmdSwitchDoc>(docId);
}

// Both ids travel in one command; no separate switchDoc command is sent from here.
JNIEXPORT void JNICALL DS_NATIVE(closeDoc)(JNIEnv*, jclass, jint docId, jint nextDocId) {
    RT_INFO_TRACE(DS_EXPORT "closeDoc DocId:" << docId << "nextdocid:" << nextDocId);
    SendInit<CDSCmdCloseDoc>(docId, nextDocId);
}

JNIEXPORT void JNICALL DS_NATIVE(closePage)(JNIEnv*, jclass, jint docId, jint pageId) {
    RT_INFO_TRACE(DS_EXPORT "closePage DocId:" << docId << ",PageId:" << pageId);
}

JNIEXPORT void JNICALL DS_NATIVE(switchPage)(JNIEnv*, jclass, jint docId, jint pageId) {
    RT_INFO_TRACE(DS_EXPORT "switchPage DocId:" << docId << ",PageId:" << pageId);
    SendInit<CDSCmdSwitchPage>(docId, pageId);
}

JNIEXPORT void JNICALL DS_NATIVE(switchPageStep)(JNIEnv*, jclass, jint docId, jint pageId, jlong stepId) {
    RT_INFO_TRACE(DS_EXPORT "switchPageStep DocId:" << docId << ",PageId:" << pageId << ",StepID:" << (long long)stepId);
    // SendInit would turn the step into an unsigned value, while it is passed to Init as a signed
    // int here. A step of 0x100000005 is sent as 5, and -1 stays -1.
    CDSCmdSwitchPageStep command;
    // The low 32 bits of the step.
    command.Init(static_cast<unsigned>(docId), static_cast<unsigned>(pageId),
                 static_cast<int>(static_cast<unsigned>(static_cast<unsigned long long>(stepId) & 0xFFFFFFFFu)));
    Send(command);
}

// The create natives share this shape: a JniAnnotation factory turns the Java arguments into an
// object, then SendAnnotation puts it on the page and returns the id. The factory is the only part
// that uses env, and it runs on the calling Java thread, where env is valid.
JNIEXPORT jint JNICALL DS_NATIVE(createLineAnnt)(JNIEnv* env, jclass, jint docId, jint pageId, jint colour,
                                                 jint width, jint lineType, jintArray points, jint count) {
    RT_INFO_TRACE(DS_EXPORT "createLineAnnt DocId:" << docId << ",PageId:" << pageId);
    return SendAnnotation(docId, pageId, JniAnnotation::Line(env, colour, width, lineType, points, count));
}

// Has no line type, unlike createLineAnnt.
JNIEXPORT jint JNICALL DS_NATIVE(createPolyLineAnnt)(JNIEnv* env, jclass, jint docId, jint pageId, jint colour,
                                                     jint width, jintArray points, jint count) {
    RT_INFO_TRACE(DS_EXPORT "createPolyLineAnnt DocId:" << docId << ",PageId:" << pageId);
    return SendAnnotation(docId, pageId, JniAnnotation::PolyLine(env, colour, width, points, count));
}

// Takes the same arguments as createPolyLineAnnt, so only the factory called here decides which
// kind is made.
JNIEXPORT jint JNICALL DS_NATIVE(createPolygonAnnt)(JNIEnv* env, jclass, jint docId, jint pageId, jint colour,
                                                    jint width, jintArray points, jint count) {
    RT_INFO_TRACE(DS_EXPORT "createPolygonAnnt DocId:" << docId << ",PageId:" << pageId);
    return SendAnnotation(docId, pageId, JniAnnotation::Polygon(env, colour, width, points, count));
}

// Colour, width and fill type are all jint, so swapping two of them would still compile. Their
// order has to agree with both the Java declaration and the factory.
JNIEXPORT jint JNICALL DS_NATIVE(createRectAnnt)(JNIEnv* env, jclass, jint docId, jint pageId, jint colour,
                                                 jint width, jint fillType, jintArray points, jint count) {
    RT_INFO_TRACE(DS_EXPORT "createRectAnnt DocId:" << docId << ",PageId:" << pageId);
    return SendAnnotation(docId, pageId, JniAnnotation::Rect(env, colour, width, fillType, points, count));
}

JNIEXPORT jint JNICALL DS_NATIVE(createEllipseAnnt)(JNIEnv* env, jclass, jint docId, jint pageId, jint colour,
                                                    jint width, jint fillType, jintArray points, jint count) {
    RT_INFO_TRACE(DS_EXPORT "createEllipseAnnt DocId:" << docId << ",PageId:" << pageId);
    return SendAnnotation(docId, pageId, JniAnnotation::Ellipse(env, colour, width, fillType, points, count));
}

JNIEXPORT jint JNICALL DS_NATIVE(createHilightAnnt)(JNIEnv* env, jclass, jint docId, jint pageId, jint colour,
                                                    jint width, jintArray points, jint count) {
    RT_INFO_TRACE(DS_EXPORT "createHilightAnnt DocId:" << docId << ",PageId:" << pageId);
    return SendAnnotation(docId, pageId, JniAnnotation::Hilight(env, colour, width, points, count));
}

// The check type takes the position that the line type has in createLineAnnt.
JNIEXPORT jint JNICALL DS_NATIVE(createCheckAnnt)(JNIEnv* env, jclass, jint docId, jint pageId, jint colour,
                                                  jint width, jint checkType, jintArray points, jint count) {
    RT_INFO_TRACE(DS_EXPORT "createCheckAnnt DocId:" << docId << ",PageId:" << pageId);
    return SendAnnotation(docId, pageId, JniAnnotation::Check(env, colour, width, checkType, points, count));
}

// Differs from the other create natives in two ways: the count comes before the points, and the
// name arrives as a byte array with its own length instead of a jstring.
JNIEXPORT jint JNICALL DS_NATIVE(createPointerAnnt)(JNIEnv* env, jclass, jint docId, jint pageId, jint colour,
                                                    jint bmpId, jint needZoom, jbyteArray name, jint nameLen,
                                                    jint count, jintArray points) {
    RT_INFO_TRACE(DS_EXPORT "createPointerAnnt DocId:" << docId << ",PageId:" << pageId);
    return SendAnnotation(docId, pageId,
                          JniAnnotation::Pointer(env, colour, bmpId, needZoom, name, nameLen, count, points));
}

// The constant 1 says only that the command went to Send, not that an annotation was removed. The
// other two removing natives do the same.
JNIEXPORT jint JNICALL DS_NATIVE(removeAntByObjectId)(JNIEnv*, jclass, jint docId, jint pageId, jint objectId) {
    RT_INFO_TRACE(DS_EXPORT "removeAntByObjectId DocId:" << docId << ",PageId:" << pageId);
    SendInit<CDSCmdRemoveAnt>(docId, pageId, objectId);
    return 1;
}

// Despite the name of its command, this works with the user id that Java passes in; no id of the
// local user is looked up here.
JNIEXPORT jint JNICALL DS_NATIVE(removeAntByUserId)(JNIEnv*, jclass, jint docId, jint pageId, jint userId) {
    RT_INFO_TRACE(DS_EXPORT "removeAntByUserId DocId:" << docId << ",PageId:" << pageId);
    SendInit<CDSCmdRemoveMyAnt>(docId, pageId, userId);
    return 1;
}

// The command names a single page, so clearing several pages takes one call for each.
JNIEXPORT jint JNICALL DS_NATIVE(removeAllAnt)(JNIEnv*, jclass, jint docId, jint pageId) {
    RT_INFO_TRACE(DS_EXPORT "removeAllAnt DocId:" << docId << ",PageId:" << pageId);
    SendInit<CDSCmdRemoveAllAnt>(docId, pageId);
    return 1;
}

// Has no return value, so Java learns nothing of the outcome, not even that the wrapper was
// missing.
JNIEXPORT void JNICALL DS_NATIVE(cloudRecord)(JNIEnv*, jclass, jint docId, jint pageId) {
    RT_INFO_TRACE(DS_EXPORT "cloudRecord DocId:" << docId << ",PageId:" << pageId);
    SendInit<CDSCmdCloudRecord>(docId, pageId);
}

}  // extern "C"
