#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/JsonEncode.h"
#include "common/LogText.h"
#include "common/Utf8.h"

namespace {

// The bytes alone in a heap block of their size, with no NUL after them, so a read past the end leaves
// the block (the sanitizer build reports it) instead of stopping at a terminator.
class ExactBytes {
public:
    explicit ExactBytes(const std::string& bytes) : mSize(bytes.size()), mBytes(new char[bytes.size()]) {
        std::memcpy(mBytes.get(), bytes.data(), mSize);
    }
    const char* data() const { return mBytes.get(); }
    const unsigned char* at(std::size_t offset) const {
        return reinterpret_cast<const unsigned char*>(mBytes.get()) + offset;
    }
    const unsigned char* end() const { return at(mSize); }
    std::size_t size() const { return mSize; }

private:
    std::size_t mSize;
    std::unique_ptr<char[]> mBytes;
};

// A text that ends inside a 2-, 3- or 4-byte sequence (as a request head cut to 50 bytes may end inside
// "é") is ill-formed at its end: the sequence is read only up to the end of the text, as its maximal
// subpart, by the step itself, the log line and the JSON writers; the whole sequence at the end is
// well-formed.
TEST(Utf8AtTheEndOfAText, ASequenceCutByTheEndIsReadOnlyUpToTheEnd) {
    const std::string R = "\xEF\xBF\xBD";
    for (const std::string sequence : {"\xC3\xA9", "\xE2\x82\xAC", "\xE0\xA0\x80", "\xED\x9F\xBF",
                                       "\xF0\x9F\x98\x80", "\xF0\x90\x80\x80", "\xF4\x8F\xBF\xBF"}) {
        for (std::size_t kept = 1; kept <= sequence.size(); ++kept) {
            const std::string text = "ab" + sequence.substr(0, kept);
            SCOPED_TRACE(testing::PrintToString(text));
            const bool whole = kept == sequence.size();
            const ExactBytes bytes(text);
            const Utf8Step step = utf8Step(bytes.at(2), bytes.end());
            EXPECT_EQ(kept, step.length);
            EXPECT_EQ(whole, step.wellFormed);
            std::string escaped = "ab";
            for (std::size_t i = 0; i < kept; ++i) {
                const auto byte = static_cast<unsigned char>(sequence[i]);
                escaped += {'\\', 'x', "0123456789abcdef"[byte >> 4], "0123456789abcdef"[byte & 0x0F]};
            }
            EXPECT_EQ(whole ? text : escaped, logSafeText(std::string_view(bytes.data(), bytes.size())));
            std::string appended = "x";
            proto::appendEncodedJsonString(appended, bytes.data(), bytes.size());
            EXPECT_EQ("x\"" + (whole ? text : "ab" + R) + "\"", appended);
            EXPECT_EQ(whole ? text : "ab" + R, proto::wellFormedUtf8(bytes.data(), bytes.size()));
        }
    }
}

}  // namespace
