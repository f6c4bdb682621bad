/*
 * Table-driven tests for decode_utf8_lossy. Each Utf8Case pairs input bytes with the expected
 * text, and TEST_P runs the decoder on every case given to INSTANTIATE_TEST_SUITE_P.
 */
#include "pipe_server/utf8_text.h"

#include <gtest/gtest.h>

namespace corvane::service {
namespace {

struct Utf8Case {
  std::string bytes;
  std::string text;
  // Makes gtest print the raw input bytes when naming a failing parameter.
  friend void PrintTo(const Utf8Case& sequence, std::ostream* out) { *out << ::testing::PrintToString(sequence.bytes); }
};

class Utf8TextTest : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8TextTest, ReplacesEachMalformedSequenceOnce) { EXPECT_EQ(decode_utf8_lossy(GetParam().bytes), GetParam().text); }

// The replacement sequence that the expected texts use wherever the decoder must substitute bytes.
const std::string fffd = "\xEF\xBF\xBD";

// The first two cases are valid input and must pass through unchanged. In the others, the number
// of fffd copies is the number of replacements expected: a truncated sequence counts as one, and a
// rejected multi-byte form counts once per byte.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8TextTest,
    ::testing::Values(Utf8Case{R"({"command":"ping"})", R"({"command":"ping"})"},
                      Utf8Case{"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x93\xB7"},
                      Utf8Case{"a\xFF" "b", "a" + fffd + "b"},                 // never a lead byte
                      Utf8Case{"\xC0\xAF", fffd + fffd},                       // overlong form
                      Utf8Case{"\xED\xA0\x80", fffd + fffd + fffd},            // surrogate
                      Utf8Case{"\xE2\x82" "x", fffd + "x"},                    // cut short: one replacement
                      Utf8Case{"\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},  // above U+10FFFF
                      Utf8Case{"end\xF0\x9F\x93", "end" + fffd}));             // cut off at the end

}  // namespace
}  // namespace corvane::service
