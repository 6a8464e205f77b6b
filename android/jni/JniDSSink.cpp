/*
 * Turns document-sharing command objects into calls on the bound Java object. OnCommend reads the
 * command's type, casts to the matching class and either calls Java directly through Deliver or
 * hands over to a private handler that builds strings, arrays or annotation arguments first. Both
 * routes end in CallJava of the base class, which supplies the JNIEnv, finds the method and clears
 * an exception the Java side threw. Commands are only read during the call and nothing is kept
 * between calls.
 */
#include "JniDSSink.h"

#include "JniAnnotation.h"
#include "JniNewArray.h"
#include "JniString.h"
#include "QXAntBase.h"
#include "JniJavaValues.h"
#include "RtLog.h"

namespace {

// Each row pairs a Java method name with the signature it is looked up by. Both must match the
// Java class exactly: a wrong letter makes the lookup fail, and the annotation then never reaches
// Java. The argument letters must also agree with what JniAnnotation::Call passes for that type,
// since JNI does not convert arguments.
JniAnnotation::CMethods const kAnnotationMethods = {
    {"onCreateLineAnnt", "(IIIIIII[I)V"},
    {"onCreateRectAnnt", "(IIIIIII[I)V"},
    {"onCreateEllipseAnnt", "(IIIIIII[I)V"},
    {"onCreateCheckAnnt", "(IIIIIII[I)V"},
    {"onCreatePolyLineAnnt", "(IIIIII[I)V"},
    {"onCreateHilightAnnt", "(IIIIII[I)V"},
    {"onCreatePointerAnnt", "(IIIIIIII[B[I)V"},
    {"onCreateTextAnnt", "(IIIIIIIILjava/lang/String;Ljava/lang/String;IIIIIIIIIIIII)V"},
    {"onCreatePolygonAnnt", "(IIIIII[I)V"},
};

// Keeps the 32 bits and changes only the sign: 7 stays 7, while 4294967295 arrives in Java as -1.
// Java code can still compare ids for equality, but not by size once the top bit is set.
jint Id(unsigned aValue) {
    return static_cast<jint>(aValue);
}

// The command's data as a new Java array.
jbyteArray DataArray(JNIEnv* aEnv, CDSCmdPageData const& aCommand) {
    // Page-step data is accepted here as well as page data. The result is a local reference that
    // the caller deletes, or null when the array could not be made.
    return JniNewByteArray(aEnv, aCommand.GetData(), static_cast<int>(aCommand.GetDataLength()));
}

}  // namespace

void JniDSSink::ReportNoEnv(ECallResult aResult, char const* aHandler) {
    // Only a missing JNIEnv is logged. CALL_NO_METHOD, which covers an unbound sink as well as an
    // unknown method, passes silently.
    if (aResult == CALL_NO_ENV) RT_ERROR_TRACE(aHandler << " faild. envTemp is NULL");
}

// The arguments travel as C varargs, so each must already have the exact type its signature letter
// names: jint for I, jlong for J. A 32-bit value under a J would make the VM read the wrong bytes.
template <class... Args>
void JniDSSink::Deliver(char const* aHandler, char const* aName, char const* aSignature, Args... aArgs) {
    ReportNoEnv(CallVoid(aName, aSignature, aArgs...), aHandler);
}

void JniDSSink::OnCommend(void* aCommand) {
    // A cast from void* does not adjust the address, so the sender must have passed a CDSCmdBase
    // pointer. The downcasts below trust GetCmdType alone; a type value that disagrees with the
    // object's real class would read foreign memory.
    auto* command = static_cast<CDSCmdBase*>(aCommand);
    if (!command) {
        RT_ERROR_TRACE("JniDSSink::OnCommend the cmd object is NULL!!");
        return;
    }
    switch (command->GetCmdType()) {
        case DSCMD_BASE:
            RT_WARNING_TRACE("JniDSSink::OnCommend receive a DSCMD_BASE commend is crazy!!");
            return;
        case DSCMD_NEWDOC:
            RT_INFO_TRACE("JniDSSink::OnCommend , new doc");
            return OnShareDoc(*static_cast<CDSCmdNewDoc*>(command));
        case DSCMD_NEWPAGE:
            RT_INFO_TRACE("JniDSSink::OnCommend , new Page");
            return OnNewPage(*static_cast<CDSCmdNewPage*>(command));
        case DSCMD_SWITCHDOC:
            RT_INFO_TRACE("JniDSSink::OnCommend , switch doc");
            return Deliver("JniDSSink::OnSwitchDoc", "onSwitchDoc", "(I)V",
                           Id(static_cast<CDSCmdSwitchDoc*>(command)->GetDocID()));
        case DSCMD_SWITCHPAGE: {
            RT_INFO_TRACE("JniDSSink::OnCommend , switch page");
            auto* page = static_cast<CDSCmdSwitchPage*>(command);
            return Deliver("JniDSSink::OnSwitchPage", "onSwitchPage", "(II)V", Id(page->GetDocID()),
                           Id(page->GetPageID()));
        }
        // Closing a page is logged but has no Java call; only closing a whole document is passed
        // on.
        case DSCMD_CLOSEPAGE:
            RT_INFO_TRACE("JniDSSink::OnCommend , close page");
            return;
        case DSCMD_CLOSEDOC:
            RT_INFO_TRACE("JniDSSink::OnCommend , close doc");
            return Deliver("JniDSSink::OnCloseDoc", "onCloseDoc", "(I)V",
                           Id(static_cast<CDSCmdCloseDoc*>(command)->GetDocID()));
        case DSCMD_NEWANT:
            RT_INFO_TRACE("JniDSSink::OnCommend , new Annotation");
            return OnNewAnt(*static_cast<CDSCmdNewAnt*>(command));
        case DSCMD_REMOVEANT: {
            RT_INFO_TRACE("JniDSSink::OnCommend , Remove Annotation");
            auto* remove = static_cast<CDSCmdRemoveAnt*>(command);
            return Deliver("JniDSSink::OnRemoveAnt", "onRemoveAnnotation", "(III)V", Id(remove->GetDocID()),
                           Id(remove->GetPageID()), Id(remove->GetAntID()));
        }
        case DSCMD_REMOVEMYANT: {
            RT_INFO_TRACE("JniDSSink::OnCommend , Remove My Annotation");
            auto* remove = static_cast<CDSCmdRemoveMyAnt*>(command);
            // The third value is a user id, not an annotation id as in the case for a single
            // removal, which is why a different Java method takes it despite the equal signature.
            return Deliver("JniDSSink::OnRemoveMyAnt", "onRemoveAnnotationByUid", "(III)V", Id(remove->GetDocID()),
                           Id(remove->GetPageID()), Id(remove->GetUserID()));
        }
        case DSCMD_PAGEDATA:
            RT_INFO_TRACE("JniDSSink::OnCommend , pageData");
            return OnPageData(*static_cast<CDSCmdPageData*>(command));
        case DSCMD_REMOVEALLANT: {
            RT_INFO_TRACE("JniDSSink::OnCommend , Remove All Annotation");
            auto* remove = static_cast<CDSCmdRemoveAllAnt*>(command);
            return Deliver("JniDSSink::OnRemoveAllAnt", "onRemoveAllAnnotation", "(II)V", Id(remove->GetDocID()),
                           Id(remove->GetPageID()));
        }
        case DSCMD_MOVEPAGE: {
            RT_INFO_TRACE("JniDSSink::OnCommend , move page pos");
            auto* move = static_cast<CDSCmdMovePage*>(command);
            return Deliver("JniDSSink::OnMovePage", "onMovePage", "(IIIIII)V", move->GetDocID(), move->GetPageID(),
                           move->GetWidth(), move->GetHeight(), move->GetX(), move->GetY());
        }
        case DSCMD_NEWPAGESTEP:
            RT_INFO_TRACE("JniDSSink::OnCommend , new Page_step");
            return OnNewPageStep(*static_cast<CDSCmdNewPageStep*>(command));
        case DSCMD_SWITCHPAGESTEP: {
            RT_INFO_TRACE("JniDSSink::OnCommend , switch page_step");
            auto* step = static_cast<CDSCmdSwitchPageStep*>(command);
            // The step id is widened to jlong because the signature ends in J, whereas the
            // document and page ids stay jint.
            return Deliver("JniDSSink::OnSwitchPageStep", "onSwitchPageStep", "(IIJ)V", Id(step->GetDocID()),
                           Id(step->GetPageID()), static_cast<jlong>(step->GetStepID()));
        }
        case DSCMD_PAGESTEPDATA:
            RT_INFO_TRACE("JniDSSink::OnCommend , pageStepData");
            return OnPageStepData(*static_cast<CDSCmdPageStepData*>(command));
        default:
            RT_ERROR_TRACE("JniDSSink::OnCommend the cmd type is not find.!!");
            return;
    }
}

void JniDSSink::OnShareDoc(CDSCmdNewDoc const& aCommand) {
    ECallResult result = CallJava("onShareDoc", "(IILjava/lang/String;I)V",
                                  [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
                                      jstring name = JniNewStringFromUtf8(aEnv, aCommand.GetTitle());
                                      aEnv->CallVoidMethod(aObject, aMethod, Id(aCommand.GetDocID()),
                                                           aCommand.GetDocType(), name, aCommand.GetPageCount());
                                      // Local references made on an attached native thread last
                                      // until it detaches, so without this delete they would pile
                                      // up with every shared document.
                                      aEnv->DeleteLocalRef(name);
                                  });
    ReportNoEnv(result, "JniDSSink::OnShareDoc");
}

void JniDSSink::OnNewPage(CDSCmdNewPage const& aCommand) {
    Deliver("JniDSSink::OnNewPage", "onNewPage", "(IIII)V", Id(aCommand.GetDocID()), Id(aCommand.GetPageID()),
            Id(aCommand.GetWidth()), Id(aCommand.GetHeight()));
}

void JniDSSink::OnNewPageStep(CDSCmdNewPageStep const& aCommand) {
    Deliver("JniDSSink::OnNewPageStep", "onNewPageStep", "(IIIIJ)V", Id(aCommand.GetDocID()),
            Id(aCommand.GetPageID()), Id(aCommand.GetWidth()), Id(aCommand.GetHeight()),
            static_cast<jlong>(aCommand.GetStepID()));
}

void JniDSSink::OnPageData(CDSCmdPageData const& aCommand) {
    ECallResult result = CallJava("onPageData", "(III[BIIZ)V", [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        jbyteArray data = DataArray(aEnv, aCommand);
        // When the array could not be made the callback is skipped, so Java never sees null page
        // data. CallJava still returns CALL_DONE then, and nothing is logged here.
        if (!data) return;
        // The length goes before the array and is read from the array itself, so the two agree:
        // 100 bytes give 100, and null data or a length below 1 gives 0 with an empty array.
        aEnv->CallVoidMethod(aObject, aMethod, Id(aCommand.GetDocID()), Id(aCommand.GetPageID()),
                             aEnv->GetArrayLength(data), data, Id(aCommand.GetWidth()), Id(aCommand.GetHeight()),
                             JniFlag(aCommand.GetNdfMode()));
        aEnv->DeleteLocalRef(data);
    });
    ReportNoEnv(result, "JniDSSink::OnPageData");
}

void JniDSSink::OnPageStepData(CDSCmdPageStepData const& aCommand) {
    ECallResult result = CallJava("onPageStepData", "(IIJI[BIIZ)V", [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
        jbyteArray data = DataArray(aEnv, aCommand);
        if (!data) return;
        // Same order as for page data, with the step id put in third place: document, page, step,
        // length, bytes, width, height, flag. This must follow (IIJI[BIIZ)V letter by letter.
        aEnv->CallVoidMethod(aObject, aMethod, Id(aCommand.GetDocID()), Id(aCommand.GetPageID()),
                             static_cast<jlong>(aCommand.GetStepID()), aEnv->GetArrayLength(data), data,
                             Id(aCommand.GetWidth()), Id(aCommand.GetHeight()), JniFlag(aCommand.GetNdfMode()));
        aEnv->DeleteLocalRef(data);
    });
    ReportNoEnv(result, "JniDSSink::OnPageStepData");
}

void JniDSSink::OnNewAnt(CDSCmdNewAnt const& aCommand) {
    auto* annotation = static_cast<qxnconf::CQXAntBase*>(aCommand.GetAnnotation());
    if (!annotation) return;
    int type = annotation->GetAtnType();
    // The type picks the row, and with it both name and signature. A type without a row is logged
    // and dropped before any JNI work starts.
    JniAnnotation::CMethod const* method = JniAnnotation::MethodOf(kAnnotationMethods, type);
    if (!method) {
        RT_INFO_TRACE((type == qxnconf::ATN_OBJECT_BASE ? "Annotation type base" : "unknow Annotation type"));
        return;
    }
    // The ids are packed as jvalue because JniAnnotation::Call takes them in that form, next to
    // the annotation whose own values it adds. The .i member is the one to set for a Java int.
    jvalue ids[2];
    ids[0].i = Id(aCommand.GetDocID());
    ids[1].i = Id(aCommand.GetPageID());
    ReportNoEnv(CallJava(method->name, method->signature,
                         [&](JNIEnv* aEnv, jobject aObject, jmethodID aMethod) {
                             JniAnnotation::Call(aEnv, aObject, aMethod, {ids[0], ids[1]}, *annotation);
                         }),
                "JniDSSink::OnNewAnt");
}
