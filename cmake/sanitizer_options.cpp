// Run-time options of the AddressSanitizer build, read by the sanitizers at start-up (an
// ASAN_OPTIONS, UBSAN_OPTIONS or LSAN_OPTIONS in the environment still adds to them): the first
// report ends the program with a failing exit code, leaks are looked for at exit, and leaks inside
// system libraries are suppressed.

extern "C" {

__attribute__((visibility("default"), used)) const char* __asan_default_options() {
    return "halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0";
}

__attribute__((visibility("default"), used)) const char* __ubsan_default_options() {
    return "halt_on_error=1:print_stacktrace=1";
}

__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "suppressions=" ORB_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

}

// The system's libraries stay loaded to the end of the run in this build. A library unloaded before
// exit takes its symbols with it: LeakSanitizer could then neither name the code behind an
// allocation nor see what the library's own globals still point to (Mesa's GL driver, unloaded when
// Qt drops the shared GL context at exit, leaves such a block, reported with an "unknown module"
// that no suppression can name). Kept loaded, a leak names its library and its function. Our own
// libraries are unloaded as usual: their tests load them again.
#include <dlfcn.h>
#include <link.h>

#include <cstring>

extern "C" __attribute__((visibility("default"), used)) int dlclose(void* handle) {
    link_map* map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name &&
        (std::strncmp(map->l_name, "/usr/", 5) == 0 || std::strncmp(map->l_name, "/lib", 4) == 0))
        return 0;
    using Close = int (*)(void*);
    static const Close next = reinterpret_cast<Close>(dlsym(RTLD_NEXT, "dlclose"));
    return next ? next(handle) : -1;
}

// Qt WebEngine (Debian's build) frees one of its own objects at the end of every page it showed
// with a sized delete whose size is not the object's (88 bytes allocated, 24 freed, every frame
// inside the library), and AddressSanitizer halts the program on it. Such a report cannot be
// suppressed by a suppressions file, and switching the check off would switch it off for our code
// too. So the sized deletes are taken here first: a size that does not match, from a caller inside
// that library, frees the block without the size (the unsized delete, whose other checks stay);
// every other delete goes on to the sanitizer's sized delete and its check.
#include <cstddef>
#include <new>

// The size the sanitizer's allocator holds for a block (0 for one it does not own).
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p);

namespace {

using SizedDelete = void (*)(void*, std::size_t);

SizedDelete Next(const char* name) { return reinterpret_cast<SizedDelete>(dlsym(RTLD_NEXT, name)); }

// Looked up once the size did not match: the library is loaded with the first page shown.
bool MismatchOfTheWebEngine(const void* p, std::size_t size, const void* caller) {
    if (!p || __sanitizer_get_allocated_size(p) == size) return false;
    Dl_info info;
    return dladdr(caller, &info) && info.dli_fname && std::strstr(info.dli_fname, "/libQt6WebEngineCore.so");
}

}  // namespace

// The unsized deletes stay the sanitizer's.
#pragma GCC diagnostic ignored "-Wsized-deallocation"

__attribute__((visibility("default"), used, noinline)) void operator delete(void* p, std::size_t size) noexcept {
    static const SizedDelete next = Next("_ZdlPvm");
    if (!next || MismatchOfTheWebEngine(p, size, __builtin_return_address(0))) return ::operator delete(p);
    next(p, size);
}

__attribute__((visibility("default"), used, noinline)) void operator delete[](void* p, std::size_t size) noexcept {
    static const SizedDelete next = Next("_ZdaPvm");
    if (!next || MismatchOfTheWebEngine(p, size, __builtin_return_address(0))) return ::operator delete[](p);
    next(p, size);
}
