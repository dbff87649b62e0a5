#include "common/Utf8.h"

Utf8Step utf8Step(const unsigned char* p, const unsigned char* end) {
    const unsigned char lead = *p;
    if (lead >= 0xC2 && lead <= 0xDF && p + 1 != end && (p[1] & 0xC0) == 0x80) {
        return {2, true};  // the most frequent sequence outside ASCII, decided at once
    }
    std::size_t trailing;
    // The range of the first continuation byte is what excludes overlong forms, surrogates and
    // code points above U+10FFFF.
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        trailing = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        trailing = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        trailing = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {1, false};  // a continuation byte, C0, C1 or F5..FF: never the start of a sequence
    }
    for (std::size_t i = 1; i <= trailing; ++i) {
        if (p + i == end || p[i] < low || p[i] > high) {
            return {i, false};
        }
        low = 0x80;
        high = 0xBF;
    }
    return {trailing + 1, true};
}
