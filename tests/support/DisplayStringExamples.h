#pragma once
// Display format strings with the verdict of the syntax check, as single-byte (Latin-1) text:
// shared by the check's own test and the test of `kelvixctl display-check`.

#include <string>
#include <vector>

namespace kelvix::test {

struct DisplayStringExample {
    std::string text;
    bool rejected;
};

inline const std::vector<DisplayStringExample>& displayStringExamples()
{
    static const std::vector<DisplayStringExample> examples = {
        {"{ERRMSG}", false},
        {"{ERRINF} extra {", false},  // the rest is not examined
        {"Error: {ERRMSG}", true},    // its argument reads no number
        {"{errmsg}", true},           // case-sensitive
        {"T={1000;1;3;6}\xB0"
         "C",
         false},
        {"T={1000;1;7;6}\xB0"
         "C",
         true},  // 7 fractional points
        {"T={1000;1;6;13}", false},
        {"T={1000;1;3;14}", true},  // 14 digits
        {"{1000;1;3;6;1}", true},   // five fields
        {"{1000;1;3;6;1;F}", false},
        {"{1000;1;3;6;x}", false},  // the fifth field fails to read: four items
        {"{1000;1;3}", true},
        {"{1000; 1; 3; 6}", false},  // blanks before numbers are skipped
        {"{1000 ;1;3;6}", true},     // but not before a ";"
        {"{1000;1;3;6", true},       // no closing bracket
        {"{1000;{1;3;6}", true},
        {"{1;1;1;1} and {2;2;2;2}", false},
        {"{1;1;1;1} and {2;2;9;2}", true},       // every argument is examined
        {"{1;1;-1;1}", true},                    // a negative count reads as a huge unsigned number
        {"{1;1;+3;6}", false},                   // a sign is part of a number
        {"{1;1;4294967296;6}", false},           // stored in 32 bits: 0 fractional points
        {"{1;1;99999999999999999999;6}", true},  // beyond 64 bits: the largest number
        {"{1;1;3;6;1;}}", false},                // the argument ID may be any character
        {"Object:\t{1000;1;3;6}\xB0"
         "C \tNominal:\t{1010;1;1;5;1;K} K",
         false},
        {"", false},
        {"plain text without brackets", false},
        {std::string(200, 'x'), false},
        {std::string(91, 'a') + "{1;1;1;1}", false},  // "}" as the 100th character
        {std::string(92, 'a') + "{1;1;1;1}", true},   // "}" as the 101st character
    };
    return examples;
}

}  // namespace kelvix::test
