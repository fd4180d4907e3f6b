#include "e2e/game_fixture.h"
#include "support/rubbish.h"

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <random>
#include <set>

namespace {

using Clock = std::chrono::steady_clock;
using Random = std::mt19937;

constexpr int PlayerCount = 4;
constexpr int MostRoundsPerPlayer = 1500;
constexpr auto LongestPlay = 10s;

bool OneIn(Random& random, unsigned chances) {
    return random() % chances == 0;
}

/// Answers requests, now and then late, with rubbish in between, and keeps restarting.
struct FlakyRuntime {
    void run(const std::string& endpoint, Random random, const std::atomic<bool>& stop) {
        auto rubbish = RubbishFrames();
        std::erase_if(rubbish, [](const Rubbish& entry) { return entry.frame.size() > 100; });
        std::vector<std::string> owed;
        while (!stop) {
            standin::Runtime runtime(endpoint, 20ms);
            while (!stop && !OneIn(random, 800)) {
                if (const auto product =
                        standin::RequestedProduct(runtime.receive(1ms).value_or(""))) {
                    ++requests[*product];
                    owed.push_back(*product);
                    runtime.send(standin::Notification{3, *product}.text());
                }
                if (OneIn(random, 10)) {
                    runtime.send(rubbish[random() % rubbish.size()].frame);
                }
                while (!owed.empty() && !OneIn(random, 4)) {
                    const int32_t state =
                        OneIn(random, 3) ? static_cast<int32_t>(1 + random() % 2) : 4;
                    if (state == 4) {
                        paid.insert(owed.back());
                    }
                    runtime.send(standin::Notification{state, owed.back()}.text());
                    owed.pop_back();
                }
            }
        }
    }

    std::map<std::string, int> requests;
    std::set<std::string> paid;
};

/// Starts, buys, cancels and releases. Half of its calls run on workers, half on its own thread.
struct Player {
    struct Attempt {
        std::string product; ///< Empty for a start.
        AsyncCall call;
    };

    void run(int number, Random random) {
        const auto deadline = Clock::now() + LongestPlay;
        for (int round = 0; round < MostRoundsPerPlayer && Clock::now() < deadline; ++round) {
            AsyncCall& start = add("", random);
            EXPECT_EQ(Game::start(&start), S_OK);
            attend(start, random, 500, 200);
            while (!OneIn(random, 3)) {
                const std::string product = std::format("product-{}-{}", number, attempts.size());
                AsyncCall& purchase = add(product, random);
                EXPECT_EQ(Game::buy(&purchase, product.c_str()), S_OK);
                attend(purchase, random, 20, 8);
            }
            TsOverlayClientFinalize();
            // Pacing only: without pauses the players would seldom all have released at once.
            std::this_thread::sleep_for(random() % 40 * 1ms);
        }
    }

    AsyncCall& add(const std::string& product, Random& random) {
        Attempt& attempt = attempts.emplace_back();
        attempt.product = product;
        if (OneIn(random, 2)) {
            attempt.call.queue = workers.queue;
        }
        return attempt.call;
    }

    /// Follows the call for a while, and may cancel it.
    static void attend(AsyncCall& call, Random& random, unsigned mostSteps, unsigned cancelOneIn) {
        for (auto steps = random() % mostSteps; steps > 0 && call.step() == E_PENDING; --steps) {
            if (OneIn(random, cancelOneIn)) {
                XAsyncCancel(&call);
            }
            XAsyncWait(&call, 1);
        }
    }

    /// Whether there were any.
    bool stepOpenCalls() {
        return std::ranges::count_if(attempts, [](Attempt& attempt) {
                   attempt.call.step();
                   return attempt.call.completions == 0;
               }) != 0;
    }

    std::list<Attempt> attempts;
    AsyncCall workers{XAsyncQueueWorkers};
};

} // namespace

using Stress = Game;

TEST_F(Stress, EveryCallCompletesOnceAndNoPurchaseSucceedsUnpaid) {
    const char* chosen = std::getenv("TSO_STRESS_SEED");
    const auto seed = chosen ? std::stoul(chosen) : std::random_device()();
    std::cout << "TSO_STRESS_SEED=" << seed << '\n' << std::flush;
    Random seeds(seed);

    FlakyRuntime flaky;
    std::atomic<bool> stop = false;
    std::thread runtimeThread(&FlakyRuntime::run, &flaky, endpoint, Random(seeds()),
                              std::cref(stop));
    std::vector<Player> players(PlayerCount);
    std::vector<std::thread> threads;
    for (Player& player : players) {
        threads.emplace_back(&Player::run, &player, threads.size(), Random(seeds()));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    stop = true;
    runtimeThread.join();

    // All together, because a start may be waiting for another player's.
    ASSERT_TRUE(
        WaitUntil([&] { return std::ranges::count_if(players, &Player::stepOpenCalls) == 0; }));

    std::map<uint32_t, int> outcomes;
    for (Player& player : players) {
        for (auto& [product, call] : player.attempts) {
            SCOPED_TRACE(product);
            const HRESULT hr = call.status();
            EXPECT_EQ(call.completions, 1);
            if (!product.empty()) {
                ++outcomes[static_cast<uint32_t>(hr)];
                EXPECT_LE(flaky.requests[product], hr == E_ABORT ? 0 : 1);
                EXPECT_TRUE(hr == TSO_E_RUNTIME_DISCONNECTED ||
                            (hr == S_OK) == flaky.paid.contains(product));
            }
        }
    }
    for (const auto& [code, count] : outcomes) {
        std::cout << std::format("{} purchases ended with 0x{:08x}\n", count, code);
    }
    EXPECT_GT(outcomes[S_OK], 0);
}
