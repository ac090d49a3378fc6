/*
 * Checks from inside the new thread that Windows reserved the stack asked for and recorded the
 * thread's name.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/thread.hpp"

namespace sheetcleave::platform {
namespace {

// The thread's description, or nothing where the system has no such call.
std::wstring descriptionOfThisThread() {
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    // Looked up at run time, so that the test program also starts where kernel32 does not have the
    // function.
    auto get = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR text = nullptr;
    if (!get || FAILED(get(GetCurrentThread(), &text))) return {};
    std::wstring description(text);
    // The system allocates the text and the caller must free it, so it is copied first.
    LocalFree(text);
    return description;
}

TEST(WindowsThreadWithStack, ReservesTheAskedStackAndCarriesTheName) {
    constexpr std::size_t kStack = 8 * 1024 * 1024;
    ULONG_PTR low = 0;
    ULONG_PTR high = 0;
    std::wstring name;
    // Both queries are about the calling thread, so they have to run inside the body.
    const std::error_code error = runOnThreadWithStack("startup-ctx", kStack, [&] {
        GetCurrentThreadStackLimits(&low, &high);
        name = descriptionOfThisThread();
    });

    ASSERT_FALSE(error) << error.message();
    // The limits span the whole reserved range, not just the committed part, and may be rounded
    // up.
    EXPECT_GE(high - low, kStack);
    EXPECT_EQ(name, L"startup-ctx");
}

}  // namespace
}  // namespace sheetcleave::platform
