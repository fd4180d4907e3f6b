// This program has a folder of its own, and puts companions beside itself.
#include "loader/library_path.h"
#include "loader/loader_results.h"
#include "loader/verified_library.h"
#include "runtime/runtime.h"
#include "support/client_dll.h"
#include "support/testing.h"

#include <XAsync.h>
#include <delayimp.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using namespace tessarine::loader;
namespace fs = std::filesystem;

namespace {

constexpr auto BaseName = "tessarine.libHttpClient.Win32.v1";
constexpr auto FileName = L"tessarine.libHttpClient.Win32.v1.dll";
constexpr auto OverrideVariable = L"TSK_BIN_OVERRIDE_PATH";
constexpr auto PathVariable = L"TSK_BIN_PATH";
constexpr DWORD ModuleNotFound = 0xC06D007E;

struct Raised {
    DWORD code = 0;
    DWORD lastError = 0;
    std::vector<DWORD> flags; ///< Of each time that it was raised.
};

int Record(const EXCEPTION_RECORD& record, Raised& raised, bool resume) {
    raised.code = record.ExceptionCode;
    raised.flags.push_back(record.ExceptionFlags);
    if (record.ExceptionCode == ModuleNotFound && record.NumberParameters == 1) {
        raised.lastError =
            reinterpret_cast<DelayLoadInfo*>(record.ExceptionInformation[0])->dwLastError;
    }
    return resume && raised.flags.size() == 1 ? EXCEPTION_CONTINUE_EXECUTION
                                              : EXCEPTION_EXECUTE_HANDLER;
}

void Guard(const std::function<void()>& body, Raised& raised, bool resume) {
    __try {
        body();
    } __except (Record(*GetExceptionInformation()->ExceptionRecord, raised, resume)) {
    }
}

Raised Catch(const std::function<void()>& body, bool resume = false) {
    Raised raised;
    Guard(body, raised, resume);
    return raised;
}

fs::path PathOf(HMODULE module) {
    wchar_t path[1024] = {};
    GetModuleFileNameW(module, path, ARRAYSIZE(path));
    const std::wstring_view text = path;
    return text.starts_with(LR"(\\?\)") ? text.substr(4) : text;
}

struct Loader : testing::Test {
    Loader() { reset(); }
    ~Loader() override { unload(); }

    void unload() {
        client.reset();
        while (HMODULE companion = GetModuleHandleW(FileName)) {
            FreeLibrary(companion);
        }
    }

    void reset() {
        unload();
        for (const wchar_t* variable : {OverrideVariable, PathVariable, L"TSO_TEST_PROBE"}) {
            SetEnvironmentVariableW(variable, nullptr);
        }
        fs::current_path(home);
        fs::remove(home / FileName);
        fs::remove_all(first);
        fs::remove_all(second);
        client.emplace((home.parent_path() / ClientFileName).c_str());
    }

    void place(const std::string& kind, const fs::path& folder) {
        if (kind == "missing") {
            return;
        }
        fs::create_directories(folder);
        fs::remove(folder / FileName);
        const std::string source = (kind == "altered" ? "good" : kind) + ".dll";
        fs::copy_file(home / "companions" / source, folder / FileName);
        if (kind == "altered") {
            // Inside the DOS stub's message, so the file would still load.
            std::fstream(folder / FileName, std::ios::in | std::ios::out | std::ios::binary)
                .seekp(0x50)
                .put('#');
        }
    }

    /// Empty unless a companion's code has run.
    static std::string probe() {
        char value[16] = {};
        GetEnvironmentVariableA("TSO_TEST_PROBE", value, sizeof value);
        return value;
    }

    Raised useXAsync(bool resume = false) {
        return Catch([&] { client->getSize(&block, &size); }, resume);
    }

    const fs::path home = PathOf(nullptr).parent_path();
    const fs::path first = home / L"first \u00e9";
    const fs::path second = home / "second";
    std::optional<ClientDll> client;
    XAsyncBlock block{};
    size_t size = 0;
};

} // namespace

TEST_F(Loader, GoodCompanionLoadsFromTheFirstPlaceThatIsDefined) {
    const struct {
        const wchar_t* overridePath;
        const wchar_t* binPath;
        fs::path expected;
    } cases[] = {
        {first.c_str(), second.c_str(), first},
        {nullptr, second.c_str(), second},
        {nullptr, nullptr, home},
        {L"", second.c_str(), second},
        {L"", L"", home},
        {L"second\\", nullptr, second},
    };
    for (const auto& [overridePath, binPath, expected] : cases) {
        reset();
        for (const fs::path& folder : {first, second, home}) {
            place("good", folder);
        }
        SetEnvironmentVariableW(OverrideVariable, overridePath);
        SetEnvironmentVariableW(PathVariable, binPath);
        ASSERT_EQ(useXAsync().code, 0U) << expected;
        EXPECT_EQ(PathOf(GetModuleHandleW(FileName)), expected / FileName);
        EXPECT_EQ(probe(), "locked") << "the checked file must be held until it is loaded";
    }
}

TEST_F(Loader, BadCompanionRaisesAndNeverRunsAndAGoodOneThenLoads) {
    const std::pair<const char*, HRESULT> cases[] = {
        {"missing", TSO_E_LIBRARY_FILE_ERROR},
        {"unsigned", TSO_E_LIBRARY_NOT_TRUSTED},
        {"altered", TSO_E_LIBRARY_NOT_TRUSTED},
        {"unknown-root", TSO_E_LIBRARY_NOT_TRUSTED},
        {"other-organization", TSO_E_LIBRARY_SIGNER_MISMATCH},
        {"other-case", TSO_E_LIBRARY_SIGNER_MISMATCH},
        {"no-organization", E_UNEXPECTED},
    };
    for (const auto& [kind, reason] : cases) {
        SCOPED_TRACE(kind);
        reset();
        place(kind, home);
        HMODULE module = nullptr;
        EXPECT_EQ(LoadVerifiedLibrary(BaseName, &module), reason);

        const Raised raised = useXAsync();
        EXPECT_EQ(raised.code, ModuleNotFound);
        EXPECT_EQ(raised.lastError, DWORD{ERROR_MOD_NOT_FOUND});
        EXPECT_EQ(probe(), "");

        place("good", home);
        EXPECT_EQ(useXAsync().code, 0U);
        EXPECT_NE(probe(), "");
    }
    EXPECT_THAT(TakeLogLines(), IsEmpty());
}

TEST_F(Loader, LinkIsFollowedOnlyIfItsFinalPathNamesTheCheckedFile) {
    const std::pair<const char*, HRESULT> cases[] = {
        {"ordinary-file", S_OK},
        {"ordinary-folder", S_OK},
        {"trailing-space", TSO_E_LIBRARY_FILE_ERROR},
        {"trailing-dot", TSO_E_LIBRARY_FILE_ERROR},
        {"no-extension", TSO_E_LIBRARY_FILE_ERROR},
        {"backslash", TSO_E_LIBRARY_FILE_ERROR},
    };
    for (const auto& [link, expected] : cases) {
        SCOPED_TRACE(link);
        reset();
        const fs::path folder = home / "links" / link;
        ASSERT_TRUE(std::ifstream(folder / FileName).is_open());
        SetEnvironmentVariableW(OverrideVariable, folder.c_str());
        HMODULE module = nullptr;
        EXPECT_EQ(LoadVerifiedLibrary(BaseName, &module), expected);
        EXPECT_EQ(probe(), expected == S_OK ? "locked" : "");
        FreeLibrary(module);
    }
}

TEST_F(Loader, CompanionMissingFromTheNamedFolderIsNotSoughtElsewhere) {
    place("good", second);
    place("good", home);
    SetEnvironmentVariableW(OverrideVariable, first.c_str());
    SetEnvironmentVariableW(PathVariable, second.c_str());
    EXPECT_EQ(useXAsync().code, ModuleNotFound);
    EXPECT_EQ(probe(), "");
}

TEST_F(Loader, CompanionThatSomebodyCanStillWriteIsRefused) {
    place("good", home);
    const std::ofstream writer(home / FileName, std::ios::app);
    HMODULE module = nullptr;
    EXPECT_EQ(LoadVerifiedLibrary(BaseName, &module), TSO_E_LIBRARY_FILE_ERROR);
}

TEST_F(Loader, ResumingTheExceptionRaisesItAgainAsNonContinuable) {
    place("unsigned", home);
    const Raised raised = useXAsync(true);
    EXPECT_EQ(raised.code, ModuleNotFound);
    EXPECT_THAT(raised.flags, ElementsAre(0, EXCEPTION_NONCONTINUABLE));
    EXPECT_EQ(probe(), "");
}

TEST_F(Loader, ExceptionLeavesNoLockNoCountAndNothingHalfBegun) {
    standin::Runtime runtime(standin::EndpointFor(GetCurrentProcessId()));
    const PurchaseArgs request{"client", "gem"};
    char buffer[64];
    PurchaseResult* result = nullptr;
    const auto buy = [&] { return client->buy(&request, &block, nullptr, nullptr); };

    EXPECT_EQ(buy(), E_FAIL) << "without a client nothing is loaded";
    EXPECT_EQ(client->start("", nullptr), S_OK) << "nor for a start without a block";
    EXPECT_EQ(Catch([&] { client->start("", &block); }).code, ModuleNotFound);
    EXPECT_EQ(Catch(buy).code, ModuleNotFound);
    EXPECT_EQ(Catch([&] { client->getResult(&block, 64, buffer, &result, nullptr); }).code,
              ModuleNotFound);

    // On another thread, because this one would get a lock that it had left behind.
    place("good", home);
    std::thread([&] {
        client->getSize(&block, &size);
        HMODULE companion = GetModuleHandleW(FileName);
        block.queue = FIND_EXPORT(companion, XAsyncQueueCreate)(XAsyncQueueImmediate);
        EXPECT_EQ(client->start("", &block), S_OK);
        EXPECT_EQ(FIND_EXPORT(companion, XAsyncGetStatus)(&block), S_OK);
        FIND_EXPORT(companion, XAsyncQueueClose)(block.queue);
    }).join();
    EXPECT_THAT(runtime.receive().value_or(""), HasSubstr("Hello"));

    client->release();
    client->release();
    EXPECT_THAT(TakeLog(), HasSubstr("Finalizing Overlay Client"));
}

TEST_F(Loader, PathHasOneBackslashAndMustFit) {
    const auto build = [](const std::wstring& folder) -> std::wstring {
        SetEnvironmentVariableW(OverrideVariable, folder.c_str());
        wchar_t path[MAX_PATH];
        const HRESULT hr = BuildLibraryPath(BaseName, 32, path, MAX_PATH);
        EXPECT_TRUE(hr == S_OK || hr == static_cast<HRESULT>(0x8007007A)) << hr;
        return hr == S_OK ? path : L"too long";
    };
    const std::wstring longest(222, L'a');
    EXPECT_EQ(build(longest), longest + L'\\' + FileName);
    EXPECT_EQ(build(longest + L'\\'), longest + L'\\' + FileName);
    for (const size_t length : {223U, 227U, 258U, 259U, 260U, 1000U}) {
        EXPECT_EQ(build(std::wstring(length, L'a')), L"too long") << length;
    }

    HMODULE module = nullptr;
    EXPECT_EQ(LoadVerifiedLibrary(std::string(260, 'a').c_str(), &module), E_INVALIDARG);
    EXPECT_EQ(LoadVerifiedLibrary(nullptr, &module), E_INVALIDARG);
    EXPECT_EQ(LoadVerifiedLibrary(BaseName, nullptr), E_INVALIDARG);
}
