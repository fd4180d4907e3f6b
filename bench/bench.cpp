// Measures the client against baselines taken in the same run. Exits non-zero on a miss.
#include "platform/xasync.h"
#include "runtime/runtime.h"

#include <XAsync.h>
#include <tessarine_overlay_client.h>

#include <unistd.h>
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <format>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;
using Samples = std::vector<double>;

constexpr uint32_t PatienceMs = 60'000;
constexpr std::string_view RequestText =
    R"({"errorCode":0,"messageType":4,"oauthClientId":"sample-client","productId":"sample-product",)"
    R"("productQuantity":2,"regionCode":0,"titleId":905,"version":1})";

thread_local size_t t_allocations = 0;
FILE* g_report = nullptr;
int g_misses = 0;

void Require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "bench: failed to %s\n", what);
        std::_Exit(2);
    }
}

void Report(bool met, const std::string& line) {
    std::fprintf(g_report, "%s %s\n", met ? "ok  " : "MISS", line.c_str());
    std::fflush(g_report);
    g_misses += met ? 0 : 1;
}

void ReportRatio(const char* figure, double ours, double baseline, double target) {
    Report(ours <= target * baseline,
           std::format("{}: {:.2f} us, baseline {:.2f} us, {:.2f} times (target {})", figure, ours,
                       baseline, ours / baseline, target));
}

double Microseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::micro>(duration).count();
}

double Percentile(Samples samples, size_t percent) {
    std::ranges::sort(samples);
    return samples[samples.size() * percent / 100];
}

/// Compares the medians of batches that take turns, so that noise falls on both alike.
template <class Ours, class Baseline>
void Compare(const char* figure, int batchSize, const Ours& ours, const Baseline& baseline) {
    const auto time = [&](const auto& body) {
        const auto start = Clock::now();
        for (int i = 0; i < batchSize; ++i) {
            body();
        }
        return Microseconds(Clock::now() - start) / batchSize;
    };
    Samples ourTimes;
    Samples baselineTimes;
    for (int batch = 0; batch < 101; ++batch) {
        ourTimes.push_back(time(ours));
        baselineTimes.push_back(time(baseline));
    }
    ReportRatio(figure, Percentile(ourTimes, 50), Percentile(baselineTimes, 50), 1.5);
}

/// The runtime, on a thread of its own.
class Responder {
public:
    enum class Mode { AtOnce, Never, AtARandomMoment };

    explicit Responder(const std::string& endpoint) : runtime(endpoint) {}
    ~Responder() {
        stop = true;
        thread.join();
    }

    std::atomic<Mode> mode = Mode::AtOnce;
    std::atomic<Clock::time_point> answeredAt;

private:
    void run() {
        const std::string answer = standin::Notification{4, "sample-product", "order-1"}.text();
        std::minstd_rand random;
        while (!stop) {
            const auto text = runtime.receive(100ms);
            if (!text || mode == Mode::Never || text->find("Hello") != std::string::npos) {
                continue;
            }
            if (mode == Mode::AtARandomMoment) {
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 10'000));
                answeredAt = Clock::now();
            }
            runtime.send(answer);
        }
    }

    standin::Runtime runtime;
    std::atomic<bool> stop = false;
    std::thread thread{&Responder::run, this};
};

/// A CLIENT socket and its monitor, with nothing of ours around them.
class BareClient {
public:
    explicit BareClient(const std::string& endpoint) {
        zmq_socket_monitor(socket.get(), "inproc://monitor", ZMQ_EVENT_ALL);
        zmq_connect(monitor.get(), "inproc://monitor");
        zmq_connect(socket.get(), endpoint.c_str());
    }

    bool poll() {
        receive(monitor.get());
        return receive(socket.get());
    }

    void roundTrip() {
        zmq_send(socket.get(), RequestText.data(), RequestText.size(), ZMQ_DONTWAIT);
        while (!poll()) {
        }
    }

private:
    using Handle = std::unique_ptr<void, int (*)(void*)>;

    static bool receive(void* from) { return zmq_recv(from, nullptr, 0, ZMQ_DONTWAIT) >= 0; }

    Handle context{zmq_ctx_new(), zmq_ctx_term};
    Handle monitor{zmq_socket(context.get(), ZMQ_PAIR), zmq_close};
    Handle socket{zmq_socket(context.get(), ZMQ_CLIENT), zmq_close};
};

void BeginPurchase(XAsyncBlock& block) {
    const PurchaseArgs request{"sample-client", "sample-product", 2, 905};
    Require(TsOverlayPurchaseAsyncEx(&request, &block, nullptr, nullptr) == S_OK,
            "begin a purchase");
}

void FinishPurchase(XAsyncBlock& block) {
    while (XAsyncRunStep(&block)) {
    }
    alignas(PurchaseResult) char buffer[128];
    size_t size = 0;
    PurchaseResult* result = nullptr;
    Require(TsOverlayGetPurchaseResultSize(&block, &size) == S_OK && size <= sizeof buffer &&
                TsOverlayGetPurchaseResult(&block, size, buffer, &result, nullptr) == S_OK,
            "finish a purchase");
}

void Purchase(XAsyncBlock& block) {
    BeginPurchase(block);
    FinishPurchase(block);
}

long ResidentKiB() {
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages >> pages;
    Require(pages > 0, "read the resident size");
    return pages * sysconf(_SC_PAGESIZE) / 1024;
}

void MeasureMemory(XAsyncBlock& block) {
    long early = 0;
    for (int done = 1; done <= 100'000; ++done) {
        Purchase(block);
        early = done == 1000 ? ResidentKiB() : early;
    }
    const long late = ResidentKiB();
    Report(late - early < 1024,
           std::format("memory after 100,000 purchases: {} KiB, after 1,000: {} "
                       "KiB, {} KiB more (target under 1024)",
                       late, early, late - early));
}

void MeasureIdleStep(XAsyncBlock& block, BareClient& bare, Responder& responder) {
    responder.mode = Responder::Mode::Never;
    BeginPurchase(block);
    size_t allocations = 0;
    const auto step = [&] {
        const size_t before = t_allocations;
        Require(XAsyncRunStep(&block), "run a step");
        allocations += t_allocations - before;
    };
    Compare("idle work step", 10'000, step, [&] { bare.poll(); });
    Report(allocations == 0, std::format("allocations in idle steps: {} (target 0)", allocations));

    responder.mode = Responder::Mode::AtOnce;
    XAsyncCancel(&block);
    FinishPurchase(block);
}

/// A call that only asks for its next step in 10 ms, and notes how long that took.
struct Ticker {
    static HRESULT provider(XAsyncOp op, const XAsyncProviderData* data) {
        auto& ticker = *static_cast<Ticker*>(data->context);
        if (op == XAsyncOp::DoWork) {
            ticker.ticks.push_back(Microseconds(Clock::now() - ticker.asked));
        } else if (op != XAsyncOp::Begin) {
            return S_OK;
        }
        ticker.asked = Clock::now();
        XAsyncSchedule(data->async, 10);
        return E_PENDING;
    }

    Clock::time_point asked;
    Samples ticks;
};

void MeasureLatency(Responder& responder) {
    responder.mode = Responder::Mode::AtARandomMoment;
    XAsyncQueue* queue = XAsyncQueueCreate(XAsyncQueueWorkers);
    Ticker ticker;
    XAsyncBlock tick{.queue = queue};
    XAsyncBegin(&tick, &ticker, nullptr, "tick", Ticker::provider);

    Samples latencies;
    XAsyncBlock block{.queue = queue};
    for (int i = 0; i < 1000; ++i) {
        BeginPurchase(block);
        Require(XAsyncWait(&block, PatienceMs) == S_OK, "complete a purchase");
        latencies.push_back(Microseconds(Clock::now() - responder.answeredAt.load()));
        FinishPurchase(block);
    }
    XAsyncQueueClose(queue);
    ReportRatio("notification to completion, 99th percentile", Percentile(latencies, 99),
                Percentile(ticker.ticks, 99), 1.2);
}

} // namespace

void* operator new(size_t size) {
    ++t_allocations;
    void* memory = std::malloc(size);
    return memory ? memory : throw std::bad_alloc();
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, size_t /*size*/) noexcept {
    std::free(memory);
}

int main() {
    g_report = fdopen(dup(STDOUT_FILENO), "w");
    Require(g_report && std::freopen("/dev/null", "w", stdout), "silence the log");

    const std::string endpoint = standin::EndpointFor(GetCurrentProcessId());
    Responder responder(endpoint);
    BareClient bare(endpoint);
    XAsyncBlock block{.queue = XAsyncQueueCreate(XAsyncQueueManual)};
    Require(TsOverlayClientInitializeAsyncEx("", &block) == S_OK, "start the client");
    while (XAsyncRunStep(&block)) {
    }
    Require(XAsyncGetStatus(&block) == S_OK, "connect");

    MeasureMemory(block);
    Compare("whole purchase", 200, [&] { Purchase(block); }, [&] { bare.roundTrip(); });
    MeasureIdleStep(block, bare, responder);
    MeasureLatency(responder);

    TsOverlayClientFinalize();
    XAsyncQueueClose(block.queue);
    Report(g_misses == 0,
           g_misses == 0 ? "all targets met" : std::format("targets missed: {}", g_misses));
    return g_misses == 0 ? 0 : 1;
}
