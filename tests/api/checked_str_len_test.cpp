/*
 * Checks that CheckedStrLen's bound counts the NUL, and which HRESULT and text its exceptions
 * carry.
 */
#include "api/checked_str_len.h"

#include "api/exception.h"
#include "support/testing.h"
#include "tessarine_overlay_client.h"

using namespace tessarine::internal;

TEST(CheckedStrLen, NeedsTheNulWithinTheBoundAndReadsNoFurther) {
    EXPECT_EQ(CheckedStrLen("", 1), 0U);
    EXPECT_EQ(CheckedStrLen("abc", 4), 3U);

    const auto throws = [](HRESULT hr, const std::string& text) {
        return testing::Throws<Exception>(testing::AllOf(
            testing::Field(&Exception::hr, hr), testing::Property(&Exception::what, text)));
    };
    // Exactly three characters on the heap, so that AddressSanitizer can catch a read of a fourth.
    const std::vector<char> unterminated(3, 'x');
    EXPECT_THAT([&] { CheckedStrLen(unterminated.data(), 3); },
                throws(E_BOUNDS, "String not terminated within boundary of 3 bytes"));
    // Null is reported before the bound of 0 is looked at.
    EXPECT_THAT([] { CheckedStrLen(nullptr, 0); }, throws(E_INVALIDARG, "String input is null"));
}
