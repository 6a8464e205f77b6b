// Document sharing between two clients on the test kit's session bus: a 500-point polyline drawn
// on A and shown on B, beside writing and reading that annotation's byte form alone; a 1 MiB JPEG
// page uploaded on A and shown on B, beside one memcpy of the same bytes.
#include <benchmark/benchmark.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "AnnotationMgr.h"
#include "AtnPackager.h"
#include "DSCmd.h"
#include "DSDocment.h"
#include "DSPage.h"
#include "DsMeeting.h"
#include "QXAntMultiPoints.h"

namespace {

using rttest::CDsMeeting;

const unsigned kNodeA = 0x00300100;
const unsigned kNodeB = 0x00400100;
const size_t kImageSize = 1 << 20;

std::unique_ptr<qxnconf::CQXAntPolyline> Polyline() {
    std::unique_ptr<qxnconf::CQXAntPolyline> line(new qxnconf::CQXAntPolyline);
    // The points run from (0, 0) to (499, 998), which keeps the line inside the 2000 by 1000 page
    // that Scene creates.
    for (int i = 0; i < 500; ++i) line->AddPoint({i, 2 * i});
    line->SetLineWidth(3);
    return line;
}

// What B's application is told, without copying it.
class CCountingSink : public IDsSink {
public:
    // The pointer arrives untyped, so the static_cast holds only if the caller passed a CDSCmdBase
    // pointer. Any command raises m_commands; the dynamic_cast yields null for all but page data,
    // so other commands leave m_bytes alone.
    void OnCommend(void* aCommand) override {
        auto* command = static_cast<CDSCmdBase*>(aCommand);
        ++m_commands;
        if (auto* data = dynamic_cast<CDSCmdPageData*>(command)) m_bytes += data->GetDataLength();
    }
    size_t m_commands = 0;
    size_t m_bytes = 0;
};

// A presenter A sharing one page with an attendee B.
struct Scene {
    // The members are initialised in declaration order, so meeting must stay declared ahead of a
    // and b, which are references obtained from its Join.
    explicit Scene(bool aSecurity)
        : meeting(aSecurity), a(meeting.Join(kNodeA, CDsMeeting::ROLE_PRESENTER)),
          b(meeting.Join(kNodeB, CDsMeeting::ROLE_ATTENDEE)) {
        CDSCmdNewDoc doc(true);
        doc.Init(0, "bench", 1, 0);
        // The value Send returns for the new document becomes its id, which the page, the upload
        // and the later commands all need; the document therefore has to go first.
        id = static_cast<unsigned>(a.Send(doc));
        CDSCmdNewPage page;
        page.Init(id, 1, 2000, 1000);
        a.Send(page);
        std::string bytes = "jpg";
        Upload(bytes);
        meeting.Pump();
        // The sink is attached after the set-up has been pumped, so the document, the page and the
        // three-byte first image are not counted. The checks at the end of the benchmarks depend
        // on totals that start at zero.
        b.facade->SetSink(&sink);
        a.facade->SetSink(nullptr);
    }
    void Upload(std::string& aBytes) {
        CDSCmdPageData data;
        data.Init(id, 1, static_cast<unsigned>(aBytes.size()), reinterpret_cast<unsigned char*>(&aBytes[0]), 2000,
                  1000);
        data.SetPictureType(DS_PICTURE_JPEG);
        a.Send(data);
    }
    // Neither lookup is checked for null, so the document and page 1 must already exist on that
    // client. For B this means after the constructor's Pump.
    CDSPage* PageOf(CDsMeeting::Client& aClient) { return aClient.Model().GetDocument(id)->GetPage(1); }

    CDsMeeting meeting;
    CDsMeeting::Client& a;
    CDsMeeting::Client& b;
    CCountingSink sink;
    unsigned id = 0;
};

void BM_AnnotationRoundTrip(benchmark::State& aState) {
    Scene scene(aState.range(0) != 0);
    auto line = Polyline();
    for (auto _ : aState) {
        CDSCmdNewAnt command;
        command.Init(scene.id, 1, line.get());
        scene.a.Send(command);
        scene.meeting.Pump();
        // Neither page grows: every round draws on an empty page.
        scene.PageOf(scene.a)->Clear();
        scene.PageOf(scene.b)->Clear();
        // Emptied each round so that its contents do not pile up over the run.
        scene.a.session->m_sent.clear();
    }
    // One annotation per round must reach B as exactly one command: 1,000 rounds need m_commands
    // to be 1,000. Otherwise the time would describe work that was not done.
    if (scene.sink.m_commands != aState.iterations()) aState.SkipWithError("B was not told of every annotation");
    aState.SetLabel(aState.range(0) ? "security on" : "security off");
}
BENCHMARK(BM_AnnotationRoundTrip)->Arg(0)->Arg(1);

void BM_AnnotationByteForm(benchmark::State& aState) {
    auto line = Polyline();
    for (auto _ : aState) {
        CRtString bytes;
        // Writes the line to bytes and reads it back as a new object, with no session involved;
        // that object is released in the same round.
        CAtnPackager::AntBaseSerializeToData(bytes, line.get());
        qxnconf::CQXAntBase* read =
            CAnnotationMgr::CreateAnnotaionFromPduBuf(reinterpret_cast<unsigned char*>(&bytes[0]),
                                                      static_cast<unsigned>(bytes.size()));
        benchmark::DoNotOptimize(read);
        read->ReleaseObject();
    }
}
BENCHMARK(BM_AnnotationByteForm);

void BM_PageImage1MiB(benchmark::State& aState) {
    Scene scene(false);
    std::string image(kImageSize, 'j');
    for (auto _ : aState) {
        scene.Upload(image);
        scene.meeting.Pump();
        scene.a.session->m_sent.clear();
    }
    // The sum of bytes must match as well: 10 rounds need 10,485,760.
    if (scene.sink.m_bytes != kImageSize * aState.iterations()) aState.SkipWithError("B did not get every image");
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * kImageSize));
}
BENCHMARK(BM_PageImage1MiB);

void BM_Memcpy1MiB(benchmark::State& aState) {
    std::vector<char> from(kImageSize, 'j');
    std::vector<char> to(kImageSize);
    for (auto _ : aState) {
        memcpy(to.data(), from.data(), kImageSize);
        benchmark::ClobberMemory();
    }
    aState.SetBytesProcessed(static_cast<int64_t>(aState.iterations() * kImageSize));
}
BENCHMARK(BM_Memcpy1MiB);

}  // namespace

BENCHMARK_MAIN();
