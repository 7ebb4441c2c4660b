# Compiler flags of the fuzz build: every file, the library included, is instrumented for
# libFuzzer's coverage feedback and checked by AddressSanitizer and UndefinedBehaviorSanitizer.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KWA_FUZZ needs clang (libFuzzer); configure with -DCMAKE_CXX_COMPILER=clang++-16")
endif()
if(CMAKE_CXX_COMPILER_VERSION VERSION_LESS 16)
  message(FATAL_ERROR "KWA_FUZZ needs clang 16 or later: older versions cannot compile std::expected")
endif()
# libstdc++ 12 offers std::expected only when the compiler announces C++20 concepts at the
# level GCC does; clang 16 implements them but announces an older level.
add_compile_options(-U__cpp_concepts -D__cpp_concepts=202002L)
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
