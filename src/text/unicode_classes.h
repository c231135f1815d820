#pragma once
// Character classes for QRegularExpression patterns, spelled out as the conventions ask (PCRE's
// \s, \w and \b do not match the house definitions). String literals, so they join other literals.

// The 29 white-space characters.
#define VELMORA_RX_WS                                                                                                  \
    "[\\x{9}-\\x{d}\\x{1c}-\\x{20}\\x{85}\\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}"               \
    "\\x{205f}\\x{3000}]"
// A word character: a letter, a digit or "_".
#define VELMORA_RX_WORD "[\\p{L}\\p{N}_]"
// A word boundary before and after, in terms of VELMORA_RX_WORD.
#define VELMORA_RX_WORD_START "(?<!" VELMORA_RX_WORD ")(?=" VELMORA_RX_WORD ")"
#define VELMORA_RX_WORD_END "(?<=" VELMORA_RX_WORD ")(?!" VELMORA_RX_WORD ")"
