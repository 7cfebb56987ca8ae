// type_info::name() keeps each undecorated name in the module's list, which the runtime frees
// at the module's exit from a function its first C++ initialiser registers. A check registered
// by an initialiser that runs before that one runs after it at exit (the exit table runs last
// in, first out) and finds the list empty; when the runtime's entry is lost, the names are still
// there and the program fails.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <typeinfo>

struct __type_info_node {
  SLIST_HEADER head;
};
extern "C" __type_info_node __type_info_root_node;

struct CorvelleSampleType {
  virtual ~CorvelleSampleType() = default;
};

namespace {

void CheckNamesFreed() {
  if (QueryDepthSList(&__type_info_root_node.head) != 0) {
    std::fputs("type names left in the list at exit\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  std::puts("type names freed at exit");
  std::fflush(stdout);
}

void RegisterCheck() { std::atexit(CheckNamesFreed); }

}  // namespace

#pragma section(".CRT$XCAA", long, read)
extern "C" __declspec(allocate(".CRT$XCAA")) void (*const corvelle_test_register_check)() =
    RegisterCheck;

int main() {
  const char* name = typeid(CorvelleSampleType).name();
  if (std::strstr(name, "CorvelleSampleType") == nullptr) {
    std::fprintf(stderr, "unexpected name \"%s\"\n", name);
    return 1;
  }
  if (QueryDepthSList(&__type_info_root_node.head) == 0) {
    std::fputs("name() kept no node in the module's list\n", stderr);
    return 1;
  }
  return 0;
}
