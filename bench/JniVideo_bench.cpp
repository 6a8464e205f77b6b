// The video bridge at 1280 x 720: its camera conversions beside libyuv's in the same run (bottom-up
// RGB24 to I420 beside RAWToI420 with a negative height, NV21 to I420), in megapixels per second;
// and decoded RGB565 frames delivered from a native thread to a Java onVideoData in a JVM of the
// program's own, attaching for each callback beside a thread kept attached.
#include <benchmark/benchmark.h>
#include <jni.h>
#include <libyuv.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"
#include "JniEntry.h"
#include "JniVideoConvert.h"
#include "JniVideoSink.h"

namespace {

int const kWidth = 1280;
int const kHeight = 720;
size_t const kPixels = size_t(kWidth) * kHeight;

struct CPictures {
    CPictures() : rgb(kPixels * 3), nv21(kPixels * 3 / 2), out(kPixels * 3 / 2) {
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<unsigned char>(i * 31 + (i >> 11));
        for (size_t i = 0; i < nv21.size(); ++i) nv21[i] = static_cast<unsigned char>(i * 17 + (i >> 9));
    }
    std::vector<unsigned char> rgb, nv21, out;
    unsigned char* Y() { return out.data(); }
    unsigned char* U() { return out.data() + kPixels; }
    unsigned char* V() { return out.data() + kPixels * 5 / 4; }
};

CPictures& Pictures() {
    static CPictures s_Pictures;
    return s_Pictures;
}

void Pixels(benchmark::State& aState) {
    aState.SetItemsProcessed(int64_t(aState.iterations()) * int64_t(kPixels));
}

void BM_Rgb24ToI420(benchmark::State& aState) {
    CPictures& p = Pictures();
    for (auto _ : aState) JniVideoConvert::RGB24ToYUV420(kWidth, kHeight, p.rgb.data(), p.out.data());
    Pixels(aState);
}
BENCHMARK(BM_Rgb24ToI420)->UseRealTime();

void BM_LibyuvRawToI420(benchmark::State& aState) {
    CPictures& p = Pictures();
    for (auto _ : aState)
        libyuv::RAWToI420(p.rgb.data(), kWidth * 3, p.Y(), kWidth, p.U(), kWidth / 2, p.V(), kWidth / 2, kWidth,
                          -kHeight);
    Pixels(aState);
}
BENCHMARK(BM_LibyuvRawToI420)->UseRealTime();

void BM_Nv21ToI420(benchmark::State& aState) {
    CPictures& p = Pictures();
    for (auto _ : aState) JniVideoConvert::ChangeYUV420SP2P(kWidth, kHeight, p.nv21.data(), p.out.data());
    Pixels(aState);
}
BENCHMARK(BM_Nv21ToI420)->UseRealTime();

void BM_LibyuvNv21ToI420(benchmark::State& aState) {
    CPictures& p = Pictures();
    for (auto _ : aState)
        libyuv::NV21ToI420(p.nv21.data(), kWidth, p.nv21.data() + kPixels, kWidth, p.Y(), kWidth, p.U(), kWidth / 2,
                           p.V(), kWidth / 2, kWidth, kHeight);
    Pixels(aState);
}
BENCHMARK(BM_LibyuvNv21ToI420)->UseRealTime();

// The JVM and a sink bound to a counting Java callback; none when the harness jar is not found.
struct CJava {
    CJava() {
        char const* classpath = getenv("RT_BENCH_CLASSPATH");
        std::string option = std::string("-Djava.class.path=") + (classpath ? classpath : RT_HARNESS_JAR);
        JavaVMOption options[] = {{const_cast<char*>(option.c_str()), nullptr}};
        JavaVMInitArgs args = {JNI_VERSION_1_8, 1, options, JNI_FALSE};
        JNIEnv* env = nullptr;
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&env), &args) != JNI_OK) return;
        jclass counting = env->FindClass("com/vedezadodu/test/CountingVideoCallback");
        if (!counting) {
            env->ExceptionDescribe();
            return;
        }
        jobject callback = env->NewObject(counting, env->GetMethodID(counting, "<init>", "()V"));
        g_jvm = vm;
        sink.SetJavaEnv(vm, callback);
        ready = sink.IsBound();
        // The starting thread leaves, so that the delivering threads are native ones.
        vm->DetachCurrentThread();
    }
    JavaVM* vm = nullptr;
    JniVideoSink sink;
    bool ready = false;
};

CJava& Java() {
    static CJava* s_pJava = new CJava();
    return *s_pJava;
}

// 720p RGB565 frames from a native thread of their own, attached only by each callback's guard
// (aKeepAttached false) or attached for the thread's life.
void DeliverFrames(benchmark::State& aState, bool aKeepAttached) {
    CJava& java = Java();
    if (!java.ready) {
        aState.SkipWithError("no JVM or no harness jar (RT_BENCH_CLASSPATH)");
        return;
    }
    std::vector<unsigned char> frame(kPixels * 2, 0x5A);
    std::thread decoder([&] {
        JNIEnv* env = nullptr;
        if (aKeepAttached) java.vm->AttachCurrentThread(reinterpret_cast<void**>(&env), nullptr);
        for (auto _ : aState) java.sink.OnVideoData(frame.data(), static_cast<int>(frame.size()), 1);
        if (aKeepAttached) java.vm->DetachCurrentThread();
    });
    decoder.join();
    aState.SetItemsProcessed(int64_t(aState.iterations()));
}

void BM_DeliverAttachPerCallback(benchmark::State& aState) {
    DeliverFrames(aState, false);
}
BENCHMARK(BM_DeliverAttachPerCallback)->UseRealTime();

void BM_DeliverKeptAttached(benchmark::State& aState) {
    DeliverFrames(aState, true);
}
BENCHMARK(BM_DeliverKeptAttached)->UseRealTime();

void Ratio(rtbench::CRatioReporter& aReporter, char const* aWhat, char const* aOurs, char const* aTheirs) {
    double ours = aReporter.m_seconds[aOurs], theirs = aReporter.m_seconds[aTheirs];
    if (ours <= 0 || theirs <= 0) return;
    printf("%s: ours %.0f MP/s, libyuv %.0f MP/s, ratio %.2f (target at least 0.50)\n", aWhat, kPixels / ours / 1e6,
           kPixels / theirs / 1e6, theirs / ours);
}

}  // namespace

int main(int aArgc, char** aArgv) {
    benchmark::Initialize(&aArgc, aArgv);
    rtbench::CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    Ratio(reporter, "RGB24 (bottom-up) to I420", "BM_Rgb24ToI420/real_time", "BM_LibyuvRawToI420/real_time");
    Ratio(reporter, "NV21 to I420", "BM_Nv21ToI420/real_time", "BM_LibyuvNv21ToI420/real_time");
    double perCallback = reporter.m_seconds["BM_DeliverAttachPerCallback/real_time"];
    double kept = reporter.m_seconds["BM_DeliverKeptAttached/real_time"];
    if (perCallback > 0 && kept > 0)
        printf("720p RGB565 to onVideoData: attach per callback %.0f frames/s, kept attached %.0f frames/s, "
               "ratio %.2f\n", 1 / perCallback, 1 / kept, kept / perCallback);
    return 0;
}
