#pragma once

#include <cstddef>

// What starts at p, a byte of 0x80 or above: a well-formed UTF-8 sequence of length bytes, or an
// ill-formed one whose maximal subpart (the longest start of some well-formed sequence, at least one
// byte) is length bytes long, the unit Unicode and the W3C replace with one U+FFFD.
struct Utf8Step {
    std::size_t length;
    bool wellFormed;
};

// Out of line on purpose: inlined into the JSON writer it slowed the writer's scan of plain ASCII in
// its benchmark, and ASCII is what most answers hold.
Utf8Step utf8Step(const unsigned char* p, const unsigned char* end);
