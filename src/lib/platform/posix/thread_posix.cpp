#include <pthread.h>

#include "platform/thread.hpp"

namespace sheetcleave::platform {

namespace {

struct Job {
    const char* name;
    const std::function<void()>* body;
};

void* runJob(void* argument) noexcept {
    const auto* job = static_cast<const Job*>(argument);
    // Linux refuses names longer than 15 bytes (ERANGE) rather than cutting
    // them, and a missing name is harmless, so the result is not checked.
    (void)pthread_setname_np(pthread_self(), job->name);
    (*job->body)();
    return nullptr;
}

}  // namespace

std::error_code runOnThreadWithStack(const char* name, std::size_t stackBytes, const std::function<void()>& body) {
    pthread_attr_t attributes;
    if (const int error = pthread_attr_init(&attributes); error != 0) return {error, std::generic_category()};
    int error = pthread_attr_setstacksize(&attributes, stackBytes);
    Job job{name, &body};
    pthread_t thread{};
    if (error == 0) error = pthread_create(&thread, &attributes, runJob, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) return {error, std::generic_category()};
    pthread_join(thread, nullptr);
    return {};
}

}  // namespace sheetcleave::platform
