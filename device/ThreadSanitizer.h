#pragma once

// Qt is not built with ThreadSanitizer, so the orderings its own locks give (a posted event
// reaching its receiver, a semaphore, a thread's join) are invisible to it. The code that
// relies on one tells it here; without ThreadSanitizer these do nothing.
#if defined(__SANITIZE_THREAD__)
#define TALVORN_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TALVORN_THREAD_SANITIZER 1
#endif
#endif

#ifdef TALVORN_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace talvorn {

// Everything this thread did so far happens before what follows happensAfter(token).
inline void happensBefore([[maybe_unused]] const void *token) {
#ifdef TALVORN_THREAD_SANITIZER
    __tsan_release(const_cast<void *>(token));
#endif
}

inline void happensAfter([[maybe_unused]] const void *token) {
#ifdef TALVORN_THREAD_SANITIZER
    __tsan_acquire(const_cast<void *>(token));
#endif
}

} // namespace talvorn
