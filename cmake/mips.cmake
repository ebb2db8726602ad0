# Code for the board. CMake has one compiler for each language, and that is the host's, so these
# few commands drive the cross tools.

find_program(MIPS_CXX mips-linux-gnu-g++ REQUIRED)
find_program(MIPS_LD mips-linux-gnu-ld REQUIRED)
find_program(MIPS_OBJCOPY mips-linux-gnu-objcopy REQUIRED)

set(MIPS_FLAGS
  -EB -march=24kc -mabi=32 -msoft-float
  # Absolute addresses only, and gp stays the firmware's.
  -fno-pic -mno-abicalls -G0 -ffixed-gp
  # No run-time support of any kind: not even the memset that GCC makes of a fill loop.
  -ffreestanding -fno-tree-loop-distribute-patterns -fno-stack-protector
  -fno-asynchronous-unwind-tables -mno-check-zero-division
  # A section for each variable lets a linker script order them.
  -fdata-sections
  -I${PROJECT_SOURCE_DIR})
set(MIPS_CXX_FLAGS -std=c++20 -fno-exceptions -fno-rtti -fno-threadsafe-statics ${WARNINGS})

# Compiles each source and appends its object to the list `result`. VARIANT keeps apart the
# objects of a source that is compiled more than once.
function(mips_compile result)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "VARIANT" "SOURCES;FLAGS")
  foreach(source IN LISTS arg_SOURCES)
    cmake_path(ABSOLUTE_PATH source)
    cmake_path(GET source FILENAME name)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/${name}${arg_VARIANT}.o)
    if(source MATCHES "\\.c$")
      set(language -x c)
    else()
      set(language ${MIPS_CXX_FLAGS} -Wa,--fatal-warnings)
    endif()
    add_custom_command(OUTPUT ${object}
      COMMAND ${MIPS_CXX} ${MIPS_FLAGS} ${language} ${arg_FLAGS}
              -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source} DEPFILE ${object}.d
      COMMENT "Cross-compiling ${name} ${arg_VARIANT}" VERBATIM)
    list(APPEND ${result} ${object})
  endforeach()
  set(${result} ${${result}} PARENT_SCOPE)
endfunction()

# Runs a linker script through the preprocessor, which gives it the memory map.
function(mips_linker_script output source)
  cmake_path(ABSOLUTE_PATH source)
  cmake_path(ABSOLUTE_PATH output BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  add_custom_command(OUTPUT ${output}
    COMMAND ${MIPS_CXX} -E -P -undef -x c -I${PROJECT_SOURCE_DIR}
            -MD -MF ${output}.d -MQ ${output} ${source} -o ${output}
    DEPENDS ${source} DEPFILE ${output}.d VERBATIM)
endfunction()
