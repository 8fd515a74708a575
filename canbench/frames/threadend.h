#pragma once
// QThread::wait() orders a thread's end before the waiter through a wait condition inside
// Qt, which ThreadSanitizer cannot see: Qt is not instrumented. A thread body that ends
// with markThreadEnd(object), and a waiter that follows wait() with acceptThreadEnd(object),
// tell it. Both are empty in other builds.

#if defined(__SANITIZE_THREAD__)
#define CANBENCH_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define CANBENCH_THREAD_SANITIZER 1
#endif
#endif

#ifdef CANBENCH_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

inline void markThreadEnd([[maybe_unused]] void* object)
{
#ifdef CANBENCH_THREAD_SANITIZER
    __tsan_release(object);
#endif
}

inline void acceptThreadEnd([[maybe_unused]] void* object)
{
#ifdef CANBENCH_THREAD_SANITIZER
    __tsan_acquire(object);
#endif
}
