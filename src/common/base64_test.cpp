/*
 * Tests the Base64 encoder and its strict decoder. Known vectors must round-trip, pieces appended
 * one after another must match the whole encoding, and any non-canonical text must fail to decode.
 */
#include "common/base64.hpp"

#include <gtest/gtest.h>

namespace trelluna {
namespace {

TEST(Base64, RoundTripsAndRejectsMalformedText) {
    struct Case {
        std::string plain, encoded;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},
                 {"foo", "Zm9v"},  {"foob", "Zm9vYg=="},  {"fooba", "Zm9vYmE="},
                 {"foobar", "Zm9vYmFy"}, {std::string("\0\xff\xfe", 3), "AP/+"}};
    // Each case checks both directions: the encoder's output for the plain bytes, and the decoder
    // giving the plain bytes back. The last case holds a NUL and two high bytes, whose encoding
    // uses both '+' and '/'.
    for (const auto& c : cases) {
        EXPECT_EQ(base64_encode(c.plain), c.encoded);
        EXPECT_EQ(*base64_decode_to_string(c.encoded), c.plain);
    }
    // Rejected here: missing padding, short padding, padding alone, data after padding, a trailing
    // newline, the URL-safe '-', and '=' inside or before the data.
    for (const char* bad : {"Zg", "Zg=", "Z===", "Zg==Zg==", "Zm9v\n", "Zm-v", "Zm9=v", "=Zm9"})
        EXPECT_FALSE(base64_decode_to_string(bad)) << bad;
}

// Lengths on both sides of the encoder's internal buffer, whole and split into pieces of
// multiples of three: the pieces' encodings join into the encoding of the whole.
TEST(Base64, AppendedPiecesJoinIntoTheWhole) {
    std::string bytes;
    // Fills 40000 bytes from a simple formula, so that neighbouring pieces differ in content.
    for (int i = 0; i < 40000; ++i) bytes.push_back(char(i * 131 + i / 7));
    for (size_t n : {12287u, 12288u, 12289u, 12290u, 24577u, 40000u}) {
        const std::string_view whole(bytes.data(), n);
        const std::string encoded = base64_encode(whole);
        // Every started group of three bytes gives four characters. For example, n = 12289 gives
        // (12289 + 2) / 3 = 4097 groups, which is 16388 characters.
        ASSERT_EQ(encoded.size(), (n + 2) / 3 * 4);
        EXPECT_EQ(*base64_decode_to_string(encoded), whole) << n;
        // The piece sizes 3, 4096×3 and 4097×3 are all multiples of three, so only the last piece
        // can be short and carry padding.
        for (size_t piece : {3u, 12288u, 12291u}) {
            // The "head" prefix checks that appending keeps what the string already holds.
            std::string joined = "head";
            for (size_t at = 0; at < n; at += piece)
                base64_encode_append(joined, reinterpret_cast<const uint8_t*>(whole.data() + at),
                                     std::min(piece, n - at));
            EXPECT_EQ(joined, "head" + encoded) << n << " in pieces of " << piece;
        }
    }
}

TEST(Base64, RefusesWhatIsNotCanonical) {
    EXPECT_EQ(*base64_decode(""), std::vector<uint8_t>{});
    EXPECT_EQ(*base64_decode("TWFu"), (std::vector<uint8_t>{'M', 'a', 'n'}));
    EXPECT_EQ(*base64_decode("TWE="), (std::vector<uint8_t>{'M', 'a'}));
    EXPECT_EQ(*base64_decode("TQ=="), (std::vector<uint8_t>{'M'}));
    EXPECT_EQ(*base64_decode("+/+/"), (std::vector<uint8_t>{0xFB, 0xFF, 0xBF}));
    // "TWF=" and "TR==" fail because their last symbols carry nonzero spare bits; "TQ=a" fails
    // because data follows the padding.
    for (const char* bad : {"TWF", "TW Fu", "TWFu\n", "data:image/jpeg;base64,TWFu", "TWF=", "TR==", "T===",
                            "TQ=a", "-_-_", "TQ==TWFu"})
        EXPECT_FALSE(base64_decode(bad).ok()) << bad;
}

}  // namespace
}  // namespace trelluna
