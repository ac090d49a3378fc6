#pragma once

// The lock of what the JPEG cut shares between calls. The WebAssembly build
// for the page's worker (wasi-libc, no threads) has no <mutex> and runs on
// one thread, so there the lock does nothing.

#if defined(__wasi__)
namespace sheetcleave::imaging {
struct Mutex {};
struct Lock {
    explicit Lock(Mutex&) {}
};
}  // namespace sheetcleave::imaging
#else
#include <mutex>
namespace sheetcleave::imaging {
using Mutex = std::mutex;
using Lock = std::lock_guard<std::mutex>;
}  // namespace sheetcleave::imaging
#endif
