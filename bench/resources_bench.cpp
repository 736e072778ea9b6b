// A 64 MiB file through a folder mapping (lookup, handler, script core,
// reads) against a raw QFile loop of the same chunk; and a lookup that hits
// the last of 1000 mappings, or misses, against one mapping. Ratios at the end.

#include "hostapi/cef_resources.h"
#include "hostapi/jsapicef_service.h"
#include "hostsim/testing.h"
#include "hostsim/testing_engine.h"
#include "resources/vceflocalresourcemanagerwrapper.h"

#include "bench/bench_main.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kChunk = 64 * 1024;
// Exactly 1024 chunks of 64 KiB, so the writing loop ends on this size without a short last chunk.
constexpr qint64 kFileSize = 64LL * 1024 * 1024;

struct Site {
    QTemporaryDir dir;
    QString bigFile;
    Site()
    {
        // Only this one of the mapped folders m0 to m999 is created; it holds the file that the
        // successful lookups ask for.
        QDir().mkpath(dir.filePath(QStringLiteral("m999")));
        bigFile = dir.filePath(QStringLiteral("big.bin"));
        QFile f(bigFile);
        f.open(QIODevice::WriteOnly);
        const QByteArray chunk(kChunk, 'x');
        for (qint64 written = 0; written < kFileSize; written += kChunk)
            f.write(chunk);
        QFile small(dir.filePath(QStringLiteral("m999/a.js")));
        small.open(QIODevice::WriteOnly);
        small.write("js");
    }
};

Site &site()
{
    // Created by the first call and shared by the benchmarks after it, so the large file is
    // written once per process.
    static Site s;
    return s;
}

vbase::qz_comptr<IJSApiCefRequest> request(const QString &url)
{
    vbase::qz_comptr<IJSApiCefRequest> r;
    GetJSApiCefService()->CreateRequest(r.receive());
    r->SetURL(url);
    return r;
}

// Lives on the stack of the benchmark, so the reference counts are constants that never reach
// zero, and releasing it destroys nothing.
class NoCallback final : public IJSApiCefCallback {
public:
    HRESULT QueryInterface(REFIID, void **out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    void Continue() override {}
    void Cancel() override {}
};

// The engine runs for one benchmark at a time, while the application lives.
struct Engine {
    Engine() { hostsim::startEngine(hostsim::EngineLayout::Separate); }
    ~Engine()
    {
        // Queued work finishes before the engine stops.
        hostsim::waitEngineIdle();
        hostsim::stopEngine();
    }
};

void BM_MappedFile(benchmark::State &state)
{
    // Declared before the other locals so that it is destroyed last, after the handlers, requests
    // and buffers that were used with it.
    Engine engine;
    // This reference is held by hand and given back by the Release after the loop.
    auto *wrapper = new vbase::VJCQZ_RefCountWarp<VCefLocalResourceManagerWrapper>();
    wrapper->addFileMappings({{QStringLiteral("app://res/"), site().dir.path()}}, 0);
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    NoCallback callback;
    for (auto _ : state) {
        const auto r = request(QStringLiteral("app://res/big.bin"));
        vbase::qz_comptr<IJSApiCefResourceHandler> handler;
        wrapper->GetResourceHandler(nullptr, nullptr, r.get(), handler.receive());
        // Each pass follows the order of a real load: find the handler, start it, ask for the
        // headers, then read until ReadResponse returns false.
        handler->ProcessRequest(r.get(), &callback);
        vbase::qz_comptr<IJSApiCefResponse> response;  // the engine's; not needed to read
        int64_t length = 0;
        QString redirect;
        handler->GetResponseHeaders(nullptr, &length, redirect);
        int32_t n = 0;
        int64_t total = 0;
        while (handler->ReadResponse(buffer.get(), kChunk, &n, &callback))
            total += n;
        // Keeps the byte count in use so that the compiler cannot drop the summing.
        benchmark::DoNotOptimize(total);
    }
    wrapper->Release();
}

void BM_RawQFile(benchmark::State &state)
{
    std::unique_ptr<char[]> buffer(new char[kChunk]);
    for (auto _ : state) {
        QFile f(site().bigFile);
        f.open(QIODevice::ReadOnly);
        int64_t total = 0;
        qint64 n = 0;
        // read gives 0 at the end of the file and -1 on an error; both end the loop.
        while ((n = f.read(buffer.get(), kChunk)) > 0)
            total += n;
        benchmark::DoNotOptimize(total);
    }
}

void lookup(benchmark::State &state, int mappings, const QString &url)
{
    Engine engine;
    VCefLocalFileResourceHandlerFactory factory;
    VCefLocalFileResourceHandlerFactory::MappingList list;
    for (int i = 1000 - mappings; i < 1000; ++i)
        list.append({QStringLiteral("app://m%1/").arg(i), site().dir.filePath(QStringLiteral("m%1").arg(i))});
    factory.addFileMappings(list);
    // Made once outside the loop, so only the lookup and the release of its handler are timed.
    const auto r = request(url);
    for (auto _ : state) {
        // Starts as null for each pass, so a handler from the pass before cannot be released
        // twice.
        IJSApiResourceHandler *found = nullptr;
        factory.GetResourceHandler(nullptr, nullptr, r.get(), &found);
        if (found)
            found->Release();
        benchmark::DoNotOptimize(found);
    }
}

void BM_LookupLastOf1000(benchmark::State &state) { lookup(state, 1000, QStringLiteral("app://m999/a.js")); }
void BM_LookupMissOf1000(benchmark::State &state) { lookup(state, 1000, QStringLiteral("app://none/a.js")); }
void BM_LookupOneMapping(benchmark::State &state) { lookup(state, 1, QStringLiteral("app://m999/a.js")); }

BENCHMARK(BM_MappedFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RawQFile)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LookupLastOf1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LookupMissOf1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_LookupOneMapping)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    return vbench::runBenchmarks(argc, argv, [](vbench::RatioReporter &reporter) {
        reporter.printRatio("BM_MappedFile/real_time", "BM_RawQFile/real_time", 1.25);
        // Both large cases are set against a single mapping: a search that walked the list one by
        // one would show up as a ratio far above 1.
        reporter.printRatio("BM_LookupLastOf1000/real_time", "BM_LookupOneMapping/real_time", 1.25);
        reporter.printRatio("BM_LookupMissOf1000/real_time", "BM_LookupOneMapping/real_time", 1.25);
    });
}
