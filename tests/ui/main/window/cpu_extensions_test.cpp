// The start-up notice that only SSE and SSE2 are used is due only on a
// processor without SSE3, SSSE3, AVX and AVX2.
#include <gtest/gtest.h>

#include "ui/main/window/cpu_extensions.h"

namespace {

TEST(Cpu_Notice, DueOnlyWithoutAnyOfTheFourExtensions) {
    const struct {
        Cpu_Extensions has;
        bool due;
    } cases[] = {
        {{false, false, false, false}, true},
        {{true, false, false, false}, false},
        {{false, true, false, false}, false},
        {{false, false, true, false}, false},
        {{false, false, false, true}, false},
        {{true, true, true, true}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.has.sse3 << c.has.ssse3 << c.has.avx << c.has.avx2);
        EXPECT_EQ(Cpu_Notice_Due(c.has), c.due);
    }
}

TEST(Cpu_Notice, DetectionReadsThisProcessor) {
    const Cpu_Extensions has = Detect_Cpu_Extensions();
    EXPECT_EQ(has.ssse3, bool(__builtin_cpu_supports("ssse3")));
    EXPECT_EQ(has.avx2, bool(__builtin_cpu_supports("avx2")));
    // Every processor with AVX2 also has the older three.
    if (has.avx2) {
        EXPECT_TRUE(has.sse3 && has.ssse3 && has.avx);
    }
}

}  // namespace
