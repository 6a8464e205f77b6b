// Natives of the test-only Java class com/vedezadodu/test/MeetingHooks: the recording in-meeting
// components of the running start (their calls, scripted results and file record) and their events
// raised through the sinks the bridge set on them, on a chosen thread.
#include <jni.h>

#include <memory>
#include <string>
#include <vector>

#include "AnnotationMgr.h"
#include "JniASSink.h"
#include "JniByteArrayCopy.h"
#include "JniConfController.h"
#include "JniString.h"
#include "RecordingContainer.h"
#include "RtEvent.h"
#include "RtThread.h"

// These natives play the far end of a meeting for Java tests. A test names a component, an event,
// a byte array and an int array; they are packed into a CRaise, carried to the chosen thread and
// dispatched by Raise to a function per component, which turns the numbers and bytes into calls on
// the sink the bridge registered there. Two further natives read a component's recorded calls and
// script its results. Document and sharing events can also carry an annotation, built by one
// shared function. Objects and buffers made for an event live only until the sink call returns, so
// the test thread waits for the raise to finish.
#define MEETING_NATIVE(name) Java_com_vedezadodu_test_MeetingHooks_##name

using namespace qxnconf;

namespace {

// Returns a pointer into the meeting, which keeps ownership, or null for an unknown name. The
// names match those in Raise, so a component added to one must be added to the other.
rttest::CCallRecorder* Recorder(CRecordingMeeting& aMeeting, std::string const& aComponent) {
    if (aComponent == "chat") return &aMeeting.chat;
    if (aComponent == "ft") return &aMeeting.ft;
    if (aComponent == "ds") return &aMeeting.ds;
    if (aComponent == "as") return &aMeeting.as;
    if (aComponent == "audio") return &aMeeting.audio;
    if (aComponent == "video") return &aMeeting.video;
    return nullptr;
}

// What a raise hands over: the Java bytes and ints.
struct CRaise {
    std::string event;
    // Held as a std::string but treated as raw bytes; zero bytes inside are kept, and Length
    // counts them.
    std::string bytes;
    std::vector<int> values;
    // A missing value reads as 0, so a test may pass a short array. With values {7}, Value(0) is 7
    // and Value(3) is 0.
    int Value(size_t aIndex) const { return aIndex < values.size() ? values[aIndex] : 0; }
    char const* Data() const { return bytes.data(); }
    int Length() const { return static_cast<int>(bytes.size()); }
};

// A template, so it works on the concrete type and needs only these two setters from it. Slots 2
// and 3 follow the user and object ids.
template <class Shape>
void Stroke(Shape& aShape, CRaise const& aRaise) {
    aShape.SetLineColor(static_cast<unsigned>(aRaise.Value(2)));
    aShape.SetLineWidth(aRaise.Value(3));
}

std::vector<__tagPoint> Points(CRaise const& aRaise, size_t aFirst) {
    std::vector<__tagPoint> points;
    // Takes whole pairs only. With aFirst 5 and ten values, the pairs (5,6) and (7,8) are taken
    // and index 9 is dropped, having no partner. Comparing i + 1 with the size, rather than i with
    // the size less one, avoids unsigned wrap-around on an empty list.
    for (size_t i = aFirst; i + 1 < aRaise.values.size(); i += 2) points.push_back({aRaise.values[i], aRaise.values[i + 1]});
    return points;
}

// values: user, object, colour, two fields of the kind, then the points; bytes: a name or a text.
std::unique_ptr<CQXAntBase> Annotation(CRaise const& aRaise, std::string const& aLastSent) {
    // Stays null for an unknown kind, which the callers report as a failed raise.
    std::unique_ptr<CQXAntBase> object;
    std::vector<__tagPoint> points = Points(aRaise, 5);
    std::string const& kind = aRaise.event;
    // Feeds the bytes the bridge last sent back through the parser, as if another participant had
    // drawn them. The bytes are copied because the parser takes a non-const pointer. Returning
    // here skips the id assignment at the end, so the user and object ids remain those found in
    // the bytes.
    if (kind == "echo") {
        std::string bytes = aLastSent;
        return std::unique_ptr<CQXAntBase>(CAnnotationMgr::CreateAnnotaionFromPduBuf(
            reinterpret_cast<unsigned char*>(&bytes[0]), static_cast<unsigned>(bytes.size())));
    }
    if (kind == "line") {
        // The concrete pointer is needed for setters the base type does not offer; ownership
        // passes to object once the fields are set. The other kinds follow the same pattern.
        auto* line = new CAtnLineObject;
        Stroke(*line, aRaise);
        line->SetLineType(static_cast<unsigned char>(aRaise.Value(4)));
        for (auto const& point : points) line->AddPoint(point);
        object.reset(line);
    } else if (kind == "rect" || kind == "ellipse") {
        // The cast gives both arms of the conditional a common type; two pointers to sibling
        // classes would not compile. From here both shapes are handled through their shared base.
        CQXAntRect* rect = kind == "rect" ? static_cast<CQXAntRect*>(new CAtnRectObject) : new CAtnEllipseObject;
        Stroke(*rect, aRaise);
        rect->SetFillType(static_cast<unsigned char>(aRaise.Value(4)));
        // The count is whatever the test supplied, zero included; nothing here insists on two
        // corners.
        rect->SetPoints(points.data(), static_cast<int>(points.size()));
        object.reset(rect);
    } else if (kind == "check") {
        auto* check = new CAtnCheckObject;
        Stroke(*check, aRaise);
        check->SetCheckType(static_cast<unsigned char>(aRaise.Value(4)));
        check->SetPoints(points.data(), static_cast<int>(points.size()));
        object.reset(check);
    } else if (kind == "polyline" || kind == "hilight") {
        // The highlighter shares the polyline's setters, so the two kinds differ only in the
        // object created.
        CQXAntPolyline* polyline =
            kind == "polyline" ? static_cast<CQXAntPolyline*>(new CAtnPolylineObject) : new CAtnHilightObject;
        Stroke(*polyline, aRaise);
        polyline->SetPoints(points.data(), static_cast<int>(points.size()));
        object.reset(polyline);
    } else if (kind == "polygon") {
        auto* polygon = new CAtnPolygonObject;
        Stroke(*polygon, aRaise);
        polygon->SetPoints(points.data(), static_cast<int>(points.size()));
        object.reset(polygon);
    } else if (kind == "pointer") {
        auto* pointer = new CAtnPointerObject;
        // For this kind slots 3 and 4 hold a bitmap id and a zoom flag instead of width and type,
        // and the bytes are the name. Only the first point is used, and with none the object keeps
        // its initial position.
        pointer->SetMyColor(static_cast<unsigned>(aRaise.Value(2)));
        pointer->SetBmpid(aRaise.Value(3));
        pointer->SetNeedZoom(aRaise.Value(4));
        pointer->SetName(reinterpret_cast<unsigned char const*>(aRaise.Data()), aRaise.Length());
        if (!points.empty()) pointer->SetPoint(points[0]);
        object.reset(pointer);
    } else if (kind == "text") {
        auto* text = new CAtnTextObject;
        text->SetColor(static_cast<unsigned>(aRaise.Value(2)));
        text->SetAngle(aRaise.Value(3));
        // The text is counted in two-byte units: 10 bytes give a length of 5, and an odd last byte
        // is left out, so 7 bytes give 3.
        text->SetText(reinterpret_cast<unsigned char const*>(aRaise.Data()), aRaise.Length() / 2);
        text->SetTextlen(aRaise.Length() / 2);
        if (!points.empty()) text->SetPoint(points[0]);
        CConfLogFont font;
        int* values[] = {&font.lfHeight, &font.lfWidth, &font.lfEscapement, &font.lfOrientation, &font.lfWeight};
        // Gives the five int fields the distinct values 1 to 5, from height to weight, so two
        // fields swapped on their way to Java show up.
        for (int i = 0; i < 5; ++i) *values[i] = i + 1;
        unsigned char* bytes[] = {&font.lfItalic, &font.lfUnderline, &font.lfStrikeOut, &font.lfCharSet,
                                  &font.lfOutPrecision, &font.lfClipPrecision, &font.lfQuality, &font.lfPitchAndFamily};
        // Counts from 250 through the top of the byte range. Italic gets 250 and clip precision
        // 255, then 256 and 257 wrap, so quality gets 0 and pitch and family 1. This also shows
        // whether values above 127 survive Java's signed bytes.
        for (int i = 0; i < 8; ++i) *bytes[i] = static_cast<unsigned char>(250 + i);
        char const face[] = "Sans";
        for (int i = 0; face[i]; ++i) font.lfFaceName[i] = static_cast<unsigned short>(face[i]);
        text->SetFont(font);
        object.reset(text);
    } else if (kind == "custom") {
        object.reset(CAnnotationMgr::CreateAnnotation(ATN_OBJECT_COUSTOM));
    } else if (kind == "base") {
        object.reset(new CAtnObject);
        // The plain base object has its type set explicitly, unlike the concrete kinds above.
        object->SetAtnType(ATN_OBJECT_BASE);
    }
    // The ids are set in one place, after the kind's own fields. The check covers an unknown kind
    // as well as a factory that returned nothing.
    if (object) {
        object->SetUserID(static_cast<unsigned>(aRaise.Value(0)));
        object->SetAtnObjectID(static_cast<unsigned>(aRaise.Value(1)));
    }
    return object;
}

bool RaiseChat(IChatSink& aSink, CRaise const& aRaise) {
    if (aRaise.event == "ready") {
        aSink.OnChannelReady();
    } else if (aRaise.event == "message") {
        // values: sender, first text's length in bytes, public flag.
        int first = std::min(aRaise.Value(1), aRaise.Length());
        // Cuts one byte array into two texts. With 10 bytes and a first length of 4, the second
        // text starts at offset 4 and has 6 bytes; a first length of 99 is cut to 10 and leaves
        // the second empty. The length must not be negative, as only the upper end is limited.
        aSink.OnReceiveData(static_cast<unsigned>(aRaise.Value(0)), aRaise.Data(), first, aRaise.Data() + first,
                            aRaise.Length() - first, aRaise.Value(2) != 0);
    } else {
        return false;
    }
    return true;
}

std::vector<std::string> Lines(std::string const& aText) {
    // Starts with one empty line, so even an empty text has a line to append to. The result is
    // then padded to five entries because RaiseFt indexes 0 to 4 without checking: "a", a line
    // break and "b" give a, b and three empty strings.
    std::vector<std::string> lines(1);
    for (char c : aText) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back().push_back(c);
    }
    while (lines.size() < 5) lines.emplace_back();
    return lines;
}

bool RaiseFt(rttest::CRecordingFt& aFt, CRaise const& aRaise) {
    IFtSink& sink = *aFt.m_pSink;
    int v0 = aRaise.Value(0), v1 = aRaise.Value(1), v2 = aRaise.Value(2);
    if (aRaise.event == "file" || aRaise.event == "new") {
        // bytes: update user, upload time, file name, description, save name, a line each; values:
        // id, size, own-file flag, state.
        std::vector<std::string> texts = Lines(aRaise.bytes);
        tagConfQXFileInfo& file = aFt.m_File;
        // Replaces the component's file record before an event is raised, so the record is already
        // current while the sink runs. For "file" this is the whole effect and the sink is not
        // called.
        file = {texts[0], texts[1], texts[2], static_cast<unsigned>(v0), texts[3], texts[4], static_cast<unsigned>(v1),
                static_cast<unsigned>(v2), static_cast<unsigned>(aRaise.Value(3))};
        // The order of the last two numbers differs from the record above: the event takes the
        // state before the own-file flag.
        if (aRaise.event == "new")
            sink.OnFT_New_UpdateFile(texts[0], texts[1], texts[2], v0, texts[3], texts[4], v1, aRaise.Value(3), v2);
    } else if (aRaise.event == "progress") {
        // The offsets make each call recognisable. With values 10, 20, 30 the download reports
        // (10, 20, 30), the update (11, 21, 31) and the deletion 12. The two return events take
        // the second value first, giving (20, 13) and (21, 14).
        sink.OnFT_DownLoad_File(v0, v1, v2);
        sink.OnFT_UpdateFile(v0 + 1, v1 + 1, v2 + 1);
        sink.OnFT_Delete_File(v0 + 2);
        sink.OnFT_DownReturn(v1, v0 + 3);
        sink.OnFT_UpReturn(v1 + 1, v0 + 4);
    } else {
        return false;
    }
    return true;
}

bool RaiseDs(rttest::CRecordingDs& aDs, CRaise const& aRaise) {
    // Raise has already checked that the sink is set. The commands below are locals passed by
    // pointer, so a sink must take what it needs before OnCommend returns.
    IDsSink& sink = *aDs.m_pSink;
    auto u = [&aRaise](size_t aIndex) { return static_cast<unsigned>(aRaise.Value(aIndex)); };
    std::string const& event = aRaise.event;
    if (event == "newdoc") {
        CDSCmdNewDoc command(true);
        // The name is passed as a C string and so ends at the first zero byte. The document type
        // comes from slot 1 through its own setter, which is why Init skips from slot 0 to slot 2.
        command.Init(u(0), aRaise.bytes.c_str(), aRaise.Value(2), 0);
        command.SetDocType(aRaise.Value(1));
        sink.OnCommend(&command);
    } else if (event == "pagedata" || event == "pagestepdata") {
        // Init takes a writable pointer, so the event's bytes are copied. The copy is declared
        // outside both branches and therefore outlasts the command that points at it.
        std::string data = aRaise.bytes;
        unsigned char* bytes = reinterpret_cast<unsigned char*>(&data[0]);
        if (event == "pagedata") {
            CDSCmdPageData command;
            // The size of the data is not passed here, so the numbers in the test's values must
            // agree with the bytes it sends. The page step command below does pass data.size().
            command.Init(u(0), u(1), u(2), bytes, u(3), u(4));
            command.SetNdfMode(aRaise.Value(5) != 0);
            sink.OnCommend(&command);
        } else {
            CDSCmdPageStepData command;
            command.Init(u(0), u(1), aRaise.Value(2), static_cast<unsigned>(data.size()), bytes, u(3), u(4));
            sink.OnCommend(&command);
        }
    } else if (event == "move") {
        CDSCmdMovePage command;
        command.Init(aRaise.Value(0), aRaise.Value(1), aRaise.Value(2), aRaise.Value(3), aRaise.Value(4), aRaise.Value(5));
        sink.OnCommend(&command);
    } else if (event == "rotate") {
        CDSCmdRotatePage command;
        // Sent as constructed, with no Init; the event's values and bytes are not used.
        sink.OnCommend(&command);
    } else if (event == "switchpagestep") {
        CDSCmdSwitchPageStep command;
        command.Init(u(0), u(1), aRaise.Value(2));
        sink.OnCommend(&command);
    } else if (event == "null") {
        // Shows how the sink copes with a missing command.
        sink.OnCommend(nullptr);
    } else {
        // An annotation on document values[0], page values[1].
        CRaise rest = aRaise;
        // Removes document and page so that Annotation finds the user at index 0, as it does for
        // sharing events. Values {3, 1, 9, 50} mean document 3, page 1, user 9 and object 50, and
        // points begin at index 7 of the full list. The minimum keeps the erase within a list of
        // fewer than two values.
        rest.values.erase(rest.values.begin(), rest.values.begin() + std::min<size_t>(2, rest.values.size()));
        std::unique_ptr<CQXAntBase> object = Annotation(rest, aDs.m_LastAnnotation);
        if (!object) return false;
        CDSCmdNewAnt command;
        // The command gets a plain pointer while object keeps ownership. Since command is declared
        // later, it is destroyed first, before the annotation it refers to.
        command.Init(u(0), u(1), object.get());
        sink.OnCommend(&command);
    }
    return true;
}

bool RaiseAs(rttest::CRecordingAs& aAs, CRaise const& aRaise) {
    IASSink& sink = *aAs.m_pSink;
    std::string const& event = aRaise.event;
    int v0 = aRaise.Value(0);
    if (event == "frame") {
        // The sink takes a writable buffer, so it gets a copy and the event's own bytes stay as
        // they were.
        std::string frame = aRaise.bytes;
        // The frame size is fixed at 640 by 480 whatever the number of bytes, and slot 0 becomes
        // the data type without a range check.
        sink.OnRecieveData_Browser(&frame[0], static_cast<int>(frame.size()), static_cast<SendDataType>(v0), 640, 480);
    } else if (event == "sound") {
        std::string pcm = aRaise.bytes;
        sink.OnReceiveData_Audio(&pcm[0], static_cast<int>(pcm.size()));
    } else if (event == "controls") {
        // Every control event of plain values, each with v0 where it takes one.
        sink.OnStartDeskTop_Browser();
        sink.OnStopDeskTop_Browser();
        sink.OnInitialize_Browser(v0, v0 + 1);
        sink.OnAsChannelStateChange(v0);
        sink.OnApplyDeskTopControl(true);
        sink.OnApplyDeskTopControlRqst(static_cast<unsigned>(v0));
        // The overload without arguments is called on JniASSink itself, so the cast has to succeed
        // first. With another kind of sink this one call is skipped and the rest still run.
        if (auto* own = dynamic_cast<JniASSink*>(&sink)) own->OnApplyDeskTopControlRqst();
        sink.OnAsDeleteAnt(v0);
        sink.OnAsDeleteAll();
        sink.OnApplyDeskTopGrantCtrlRqst();
        sink.OnCancleApplyDeskTopCtrlRqst();
        sink.OnApplyCancleCtrl();
        sink.OnAdmissionControl(v0);
        sink.OnAsSharefailure(v0);
        sink.OnAsShareChangeDecodeMethod(true);
        sink.PushKeybMouseData2UI(nullptr);
    } else {
        // Other event names are taken as annotation kinds, with the user at index 0 because no
        // document or page comes before it. An unknown name yields no object and ends in false.
        // The object is freed on return, after the sink has seen it.
        std::unique_ptr<CQXAntBase> object = Annotation(aRaise, aAs.m_LastAnnotation);
        if (!object) return false;
        sink.OnAsNewAnt(object.get());
    }
    return true;
}

bool RaiseAudio(IAudioSink& aSink, CRaise const& aRaise) {
    int v0 = aRaise.Value(0);
    if (aRaise.event == "pcm") {
        std::string pcm = aRaise.bytes;
        // Copied because the sink takes a non-const pointer, which the const event cannot provide.
        aSink.OnLocalPcmData(reinterpret_cast<unsigned char*>(&pcm[0]), static_cast<int>(pcm.size()));
    } else if (aRaise.event == "events") {
        aSink.OnOpenAudioConfirm(true);
        aSink.OnUpdateDeviceStatus(static_cast<unsigned>(v0), true, false);
        aSink.OnConferenceSupportH323(true, v0);
        aSink.OnInviteH323Response(v0);
        aSink.OnSyncVoipCodec(v0);
        // Only the first parameter varies with the test; the fixed -1 shows whether a negative
        // value reaches Java unchanged.
        aSink.OnAudioParamChanged(v0, -1, 2, 3);
        aSink.OnMaxVoice(static_cast<unsigned>(v0));
        aSink.OnActiveSpeaker(static_cast<unsigned>(v0), false, true);
    } else {
        return false;
    }
    return true;
}

bool RaiseVideo(IVideoSink& aSink, CRaise const& aRaise) {
    // The detour through unsigned keeps the id within 32 bits, so -1 arrives as 4294967295 on
    // 64-bit builds too. The frame event passes the same slot as a plain int instead.
    unsigned long v0 = static_cast<unsigned>(aRaise.Value(0));
    if (aRaise.event == "frame") {
        // No copy is needed here, since the sink takes a const pointer to bytes that live until
        // the raise is over.
        aSink.OnVideoData(reinterpret_cast<unsigned char const*>(aRaise.Data()), aRaise.Length(), aRaise.Value(0));
    } else if (aRaise.event == "events") {
        // Every event of plain values, each with v0 and its neighbours.
        aSink.OnOpenVideo(1);
        aSink.OnNewVideo(v0, v0 + 1);
        aSink.OnVideoClose(v0, 0);
        aSink.OnDecoderRelease(v0, 1);
        aSink.OnDeviceUpdate(v0, v0 + 1, 1);
        aSink.OnResolutionChanged(v0, 640, 480);
        aSink.OnDecoderResolutionChanged(v0, 320, 240);
        aSink.OnChannelLiveUpdate(v0, true);
        aSink.OnSwitchToSoftDecode(v0, false);
        aSink.OnSwitchToSoftEncode(true);
        aSink.OnEnrollCompleted();
        aSink.OnNeedChangeSvcLevel(true, 2, 3);
        aSink.OnForceKeyFrame(v0);
        aSink.OnSyncLayout(v0);
        aSink.OnFullScreen(v0, true);
        aSink.OnPTZ(v0, 4);
        aSink.OnLoopVideo(v0);
    } else {
        return false;
    }
    return true;
}

bool Raise(CRecordingMeeting& aMeeting, std::string const& aComponent, CRaise const& aRaise) {
    // The sink is tested before it is dereferenced, so an event raised before the bridge has set
    // one gives false, as an unknown event does. Chat, audio and video need only the sink; the
    // other three receive the whole component because they also use its file record or last
    // annotation.
    if (aComponent == "chat") return aMeeting.chat.m_pSink && RaiseChat(*aMeeting.chat.m_pSink, aRaise);
    if (aComponent == "ft") return aMeeting.ft.m_pSink && RaiseFt(aMeeting.ft, aRaise);
    if (aComponent == "ds") return aMeeting.ds.m_pSink && RaiseDs(aMeeting.ds, aRaise);
    if (aComponent == "as") return aMeeting.as.m_pSink && RaiseAs(aMeeting.as, aRaise);
    if (aComponent == "audio") return aMeeting.audio.m_pSink && RaiseAudio(*aMeeting.audio.m_pSink, aRaise);
    if (aComponent == "video") return aMeeting.video.m_pSink && RaiseVideo(*aMeeting.video.m_pSink, aRaise);
    return false;
}

}  // namespace

extern "C" {

JNIEXPORT jstring JNICALL MEETING_NATIVE(calls)(JNIEnv* env, jclass, jstring component) {
    std::string name, text;
    CRecordingMeeting* meeting = CRecordingContainer::Meeting();
    // No meeting, an unreadable name, an unknown component and a component without calls all end
    // in an empty string.
    if (meeting && JniGetStringUtf8(env, component, name))
        if (rttest::CCallRecorder* recorder = Recorder(*meeting, name)) text = RecordedCallsText(*recorder);
    return JniNewStringFromUtf8(env, text.data(), text.size());
}

JNIEXPORT void JNICALL MEETING_NATIVE(setResult)(JNIEnv* env, jclass, jstring component, jstring operation,
                                                 jint result) {
    std::string name, op;
    CRecordingMeeting* meeting = CRecordingContainer::Meeting();
    // A missing meeting or an unreadable string leaves the results untouched and is not reported,
    // so the meeting must be running before a test scripts them.
    if (!meeting || !JniGetStringUtf8(env, component, name) || !JniGetStringUtf8(env, operation, op)) return;
    if (rttest::CCallRecorder* recorder = Recorder(*meeting, name)) recorder->SetResult(op, result);
}

JNIEXPORT jboolean JNICALL MEETING_NATIVE(raise)(JNIEnv* env, jclass, jstring component, jstring event,
                                                 jbyteArray bytes, jintArray values, jint where) {
    std::string name;
    CRaise raise;
    CRecordingMeeting* meeting = CRecordingContainer::Meeting();
    if (!meeting || !JniGetStringUtf8(env, component, name) || !JniGetStringUtf8(env, event, raise.event))
        return JNI_FALSE;
    // A null array is treated as one of length 0. If the copy is not valid, the event goes ahead
    // with empty bytes.
    CJniByteArrayCopy data(env, bytes, bytes ? env->GetArrayLength(bytes) : 0);
    if (data.IsValid()) raise.bytes.assign(data.Data(), static_cast<size_t>(data.Length()));
    if (values) {
        // The vector must have its full size first, because GetIntArrayRegion writes straight into
        // its storage. A null array leaves it empty, and each value then reads as 0.
        raise.values.resize(static_cast<size_t>(env->GetArrayLength(values)));
        env->GetIntArrayRegion(values, 0, static_cast<jsize>(raise.values.size()), raise.values.data());
    }
    bool raised = false;
    // Java references are not used past this point: the strings, bytes and ints were copied into
    // native objects, so the lambda can run on a thread other than the one that owns env. It
    // captures locals by reference and sets raised, which holds only because the call waits for it
    // to finish.
    RunOnTestThread(where, [&] { raised = Raise(*meeting, name, raise); });
    return raised ? JNI_TRUE : JNI_FALSE;
}

}  // extern "C"
