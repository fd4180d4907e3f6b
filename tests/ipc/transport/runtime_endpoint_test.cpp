#include "ipc/transport/runtime_endpoint.h"

#include "support/testing.h"

#include <filesystem>

using namespace tessarine::overlay;
namespace fs = std::filesystem;

// It removes a folder that every other test uses, so CTest runs it alone.
TEST(EndpointFolder, OnlyTheLastFolderIsCreated) {
    const fs::path parent = fs::path(_wgetenv(L"APPDATA")) / "Tessarine";
    const fs::path folder = parent / "Overlay";
    fs::remove_all(parent);
    EXPECT_EQ(MakeRuntimeEndpoint(512), "");
    EXPECT_FALSE(fs::exists(parent));
    EXPECT_THAT(TakeLogLines(),
                ElementsAre("[error] Failed to create directory: " + folder.string()));

    fs::create_directory(parent);
    EXPECT_EQ(MakeRuntimeEndpoint(0), "ipc://" + folder.string() + "\\TSORuntimeIpc0");
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(MakeRuntimeEndpoint(UINT32_MAX),
              "ipc://" + folder.string() + "\\TSORuntimeIpc4294967295");
    EXPECT_THAT(TakeLogLines(), IsEmpty());
}

TEST(WideToUtf8, ConvertsUpToTheFirstNul) {
    EXPECT_EQ(WideToUtf8(L""), "");
    EXPECT_EQ(WideToUtf8(L"Zo\u00eb \U0001F3AE"), "Zo\xc3\xab \xf0\x9f\x8e\xae");
    EXPECT_EQ(WideToUtf8(std::wstring(L"a\0b", 3)), "a");
}
