# Interface targets that carry the project's compile and link options, so targets opt in by
# linking them instead of inheriting global flags.

add_library(corvelle_warnings INTERFACE)
if(MSVC)
  target_compile_options(corvelle_warnings INTERFACE /W4)
else()
  target_compile_options(corvelle_warnings INTERFACE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion -Wcast-align
    -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
endif()

add_library(corvelle_sanitizers INTERFACE)
if(CORVELLE_SANITIZE)
  target_compile_options(corvelle_sanitizers INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(corvelle_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(CORVELLE_SANITIZE_THREAD)
  if(CORVELLE_SANITIZE)
    message(FATAL_ERROR "ThreadSanitizer does not combine with AddressSanitizer: turn one off")
  endif()
  target_compile_options(corvelle_sanitizers INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(corvelle_sanitizers INTERFACE -fsanitize=thread)
endif()

link_libraries(corvelle_sanitizers)
