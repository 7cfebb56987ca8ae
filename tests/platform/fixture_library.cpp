// A small shared library for the resource tests: one exported function whose address lies
// inside the library (what Kavo::Module::Create takes as the instance on ELF platforms).
#if defined(_WIN32)
#define FIXTURE_API extern "C" __declspec(dllexport)
#else
#define FIXTURE_API extern "C" __attribute__((visibility("default")))
#endif

namespace {
const char kAnchor = 0;
}  // namespace

FIXTURE_API const void* platform_fixture_anchor() { return &kAnchor; }
