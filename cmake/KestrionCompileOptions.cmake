# Warnings and sanitizers for the project's own targets only.
add_library(kestrion_compile_options INTERFACE)
add_library(kestrion::compile_options ALIAS kestrion_compile_options)
target_compile_options(kestrion_compile_options INTERFACE -Wall -Wextra)
if(KESTRION_WERROR)
  target_compile_options(kestrion_compile_options INTERFACE -Werror)
endif()
# GCC 12 reports a false -Wrestrict inside libstdc++ for `"literal" + std::string` at -O2/-O3
# (GCC bug 105329).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(kestrion_compile_options INTERFACE -Wno-restrict)
endif()

if(KESTRION_SANITIZE)
  # Applied globally so that test runners and third-party code compiled here share the runtime.
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

if(KESTRION_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "KESTRION_FUZZ needs clang (CC=clang CXX=clang++): libFuzzer is part of it")
  endif()
  # Coverage for libFuzzer and the sanitizers in every object; the fuzz targets link the runtime.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -g)
  add_link_options(-fsanitize=address,undefined)
endif()

# kestrion_target_defaults(<target>): the common settings of every target we build.
function(kestrion_target_defaults target)
  target_link_libraries(${target} PRIVATE kestrion::compile_options)
endfunction()
