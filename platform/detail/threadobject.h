// One object of a type per thread, for the state a module keeps for each
// thread that calls it (the last report, a formatting room).
//
// On Windows a thread_local object with a destructor keeps the mingw-w64
// DLL that holds it loaded until the thread ends (the runtime takes a
// reference to the module for the destructor's sake), so that FreeLibrary
// no longer unloads it; and the thread's end then releases that reference
// from inside the loader. Each type's objects live in a fiber-local slot
// instead: the system destroys a thread's object as the thread ends, and
// the module that holds this code destroys the objects of every thread as
// it unloads (its static objects go), so a thread that outlives the module
// leaves nothing of it behind. Elsewhere it is a plain thread_local object.
#pragma once

#include <cstdlib>
#include <new>

#include "platform/types.h"

namespace kesto {

#ifdef _WIN32

namespace detail {

template <typename T>
class FiberSlot {
public:
    FiberSlot() noexcept : index_(FlsAlloc(&Destroy)) {}
    ~FiberSlot() {
        // Destroys the object of every thread that still has one.
        if (index_ != FLS_OUT_OF_INDEXES) FlsFree(index_);
    }
    FiberSlot(const FiberSlot&) = delete;
    FiberSlot& operator=(const FiberSlot&) = delete;

    T& Get() {
        // The slot's calls clear the thread's last error, which the caller
        // may not have read yet.
        const DWORD error = GetLastError();
        void* object = index_ != FLS_OUT_OF_INDEXES ? FlsGetValue(index_) : nullptr;
        if (!object) {
            // As the runtime's own thread-local storage does, a thread
            // that cannot have its object ends the process.
            object = new (std::nothrow) T();
            if (!object || !FlsSetValue(index_, object)) std::abort();
        }
        SetLastError(error);
        return *static_cast<T*>(object);
    }

private:
    static void WINAPI Destroy(void* object) { delete static_cast<T*>(object); }
    DWORD index_;
};

}  // namespace detail

// The calling thread's object of type T, value-initialised on the thread's
// first call. One slot for each type: give each use a type of its own.
template <typename T>
T& ThreadObject() {
    static detail::FiberSlot<T> slot;
    return slot.Get();
}

#else

template <typename T>
T& ThreadObject() {
    thread_local T object{};
    return object;
}

#endif

}  // namespace kesto
