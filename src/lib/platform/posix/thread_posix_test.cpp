/*
 * Checks from inside the new thread that it has the stack size and name asked for, and that a
 * failed start reports the errno value.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>

#include "platform/thread.hpp"

namespace sheetcleave::platform {
namespace {

TEST(PosixThreadWithStack, HasTheAskedStackAndName) {
    constexpr std::size_t kStack = 8 * 1024 * 1024;
    std::size_t stackSize = 0;
    // Linux thread names have at most 15 bytes and a terminating zero.
    char name[16] = {};
    const std::error_code error = runOnThreadWithStack("startup-ctx", kStack, [&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stackSize);
        pthread_attr_destroy(&attributes);
        pthread_getname_np(pthread_self(), name, sizeof name);
    });

    ASSERT_FALSE(error) << error.message();
    // The system may round the size up, so more than was asked for is fine.
    EXPECT_GE(stackSize, kStack);
    EXPECT_STREQ(name, "startup-ctx");
}

// Setting the size only records it; the 2^62 bytes fail when the thread is created, which
// pthread_create reports as EAGAIN.
TEST(PosixThreadWithStack, AnImpossibleStackGivesTheSystemsErrno) {
    EXPECT_EQ(runOnThreadWithStack("probe", std::size_t{1} << 62, [] {}), std::errc::resource_unavailable_try_again);
}

}  // namespace
}  // namespace sheetcleave::platform
