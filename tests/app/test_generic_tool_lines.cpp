// The generic tool's list lines for a read value and for limits: the C "%E" format of the
// float view, signs of zero and NaN included, beside the integer view.

#include "app/GenericTool.h"
#include "params/ParameterAccess.h"

#include <gtest/gtest.h>

namespace kelvix::app {
namespace {

TEST(GenericToolLines, FloatsAreShownInTheCExponentFormatWithTheirSign)
{
    struct Case {
        std::uint32_t bits;
        const char* line;
    } cases[] = {
        {0x3F800000u, "Float: 1.000000E+00, Int: 1065353216"},
        {0x80000000u, "Float: -0.000000E+00, Int: -2147483648"},
        {0xFFC00000u, "Float: -NAN, Int: -4194304"},
        {0x7F800000u, "Float: INF, Int: 2139095040"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(readParameterLine(c.bits), c.line) << c.line;
    EXPECT_EQ(readLimitLine(params::kParFloat, 0x80000000u, 0xFFC00000u), "Float: -0.000000E+00, -NAN");
    EXPECT_EQ(readLimitLine(params::kParInt, 0xFFFFFFF6u, 100), "Int: -10, 100");
}

}  // namespace
}  // namespace kelvix::app
