/*
 * Checks what holds on every platform: the body runs on another thread and has ended when the call
 * returns, or the call gives an error and the body does not run.
 */
#include "platform/thread.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace sheetcleave::platform {
namespace {

TEST(ThreadWithStack, RunsTheBodyOnAnotherThreadAndWaitsForIt) {
    std::thread::id ranOn;
    const std::error_code error = runOnThreadWithStack("probe", 1024 * 1024, [&] { ranOn = std::this_thread::get_id(); });

    EXPECT_FALSE(error) << error.message();
    // A default id belongs to no thread, so this shows that the body ran.
    EXPECT_NE(ranOn, std::thread::id{});
    EXPECT_NE(ranOn, std::this_thread::get_id());
}

TEST(ThreadWithStack, AStackThatCannotBeHadIsAnErrorAndTheBodyNeverRuns) {
    bool ran = false;
    const std::error_code error = runOnThreadWithStack("probe", std::size_t{1} << 62, [&] { ran = true; });

    EXPECT_TRUE(error);
    EXPECT_FALSE(error.message().empty());
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace sheetcleave::platform
