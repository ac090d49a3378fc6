#include <windows.h>

#include <string>

#include "platform/thread.hpp"

namespace sheetcleave::platform {

namespace {

struct Job {
    const char* name;
    const std::function<void()>* body;
};

// SetThreadDescription came with Windows 10 version 1607 and is looked up, so
// that the program still starts on a system without it (the name is only for
// debuggers and the task manager).
void nameThisThread(const char* name) noexcept {
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return;
    auto set = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (!set) return;
    // Names are ASCII; each byte becomes one UTF-16 unit.
    const std::string_view narrow(name);
    const std::wstring wide(narrow.begin(), narrow.end());
    (void)set(GetCurrentThread(), wide.c_str());
}

DWORD WINAPI runJob(void* argument) noexcept {
    const auto* job = static_cast<const Job*>(argument);
    nameThisThread(job->name);
    (*job->body)();
    return 0;
}

}  // namespace

std::error_code runOnThreadWithStack(const char* name, std::size_t stackBytes, const std::function<void()>& body) {
    Job job{name, &body};
    // Without the flag the size would be what is committed at once; with it the
    // size is the stack's reserved address range, as a POSIX stack size is.
    HANDLE thread = CreateThread(nullptr, stackBytes, runJob, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread) return {static_cast<int>(GetLastError()), std::system_category()};
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return {};
}

}  // namespace sheetcleave::platform
