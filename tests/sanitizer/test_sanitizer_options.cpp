// The AddressSanitizer build lets the web engine's own mismatched sized delete pass; a sized delete
// of ours whose size is wrong still halts the program with the sanitizer's report.
#include <gtest/gtest.h>

#include <cstddef>
#include <new>

namespace {

// Out of the compiler's sight, so that the pair is not optimised away.
void* volatile g_block = nullptr;
volatile std::size_t g_wrongSize = 24;

}  // namespace

TEST(SanitizerOptions, OurSizedDeleteWithTheWrongSizeStillHalts) {
    EXPECT_DEATH(
        {
            g_block = ::operator new(88);
            ::operator delete(g_block, g_wrongSize);
        },
        "new-delete-type-mismatch");
    // The right size passes.
    g_block = ::operator new(88);
    ::operator delete(g_block, std::size_t(88));
}
