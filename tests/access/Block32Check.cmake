# The variable block as a 32-bit script host sees it. Needs MODE, CXX, SOURCE_DIR and OUT.
#   MODE=layout  compiles the layout's static_asserts with -m32; nothing runs, so every machine with
#                a 32-bit compiler checks the layout.
#   MODE=native  runs the operations as a 32-bit program on this kernel.
#   MODE=qemu    runs them under qemu-i386 when this kernel cannot run 32-bit programs itself.
# A check that cannot be made here prints "32-bit check not run: REASON", which CTest reports as a
# skip. NORVO_TEST_32BIT_UNAVAILABLE ("native", "qemu" or both) pretends a way is missing, so that
# each path can be tried on any machine.

set(skip_marker "32-bit check not run")
set(unavailable "$ENV{NORVO_TEST_32BIT_UNAVAILABLE}")

# A trivial -m32 compile tells a missing 32-bit toolchain apart from a fault in the checked code.
file(WRITE ${OUT}-probe.cpp "#include <cstdint>\nstatic_assert(sizeof(void*) == 4);\nint main() { return 0; }\n")
execute_process(COMMAND ${CXX} -m32 -std=c++20 -fsyntax-only ${OUT}-probe.cpp
    RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)
if(NOT probe EQUAL 0)
    message("${skip_marker}: ${CXX} cannot compile for 32-bit x86 (g++-multilib is not installed)")
    return()
endif()

if(MODE STREQUAL "layout")
    execute_process(
        COMMAND ${CXX} -m32 -std=c++20 -Wall -Wextra -Werror -I${SOURCE_DIR} -fsyntax-only
                ${SOURCE_DIR}/tests/access/Block32Layout.cpp
        RESULT_VARIABLE built OUTPUT_VARIABLE log ERROR_VARIABLE log)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "the 32-bit layout of the variable block is wrong:\n${log}")
    endif()
    message("32-bit variable block layout holds (checked at compile time)")
    return()
endif()

# Linked statically, the program needs no i386 libraries at run time, under qemu-i386 neither.
execute_process(
    COMMAND ${CXX} -m32 -static -std=c++20 -Wall -Wextra -Werror -I${SOURCE_DIR}
            ${SOURCE_DIR}/tests/access/Block32Check.cpp ${SOURCE_DIR}/access/InstallerVariableBlock.cpp -o ${OUT}
    RESULT_VARIABLE built OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "the 32-bit build of the variable block operations failed:\n${log}")
endif()

# A kernel that refuses the program does not always say so: the exec may fall back to the shell,
# which then fails on the binary. Only the probe's own answer counts.
set(native_runs FALSE)
if(NOT unavailable MATCHES "native")
    execute_process(COMMAND ${OUT} --probe RESULT_VARIABLE probed OUTPUT_VARIABLE answer ERROR_QUIET)
    if(probed STREQUAL "0" AND answer MATCHES "i386 program runs")
        set(native_runs TRUE)
    endif()
endif()

if(MODE STREQUAL "native")
    if(NOT native_runs)
        message("${skip_marker}: this kernel cannot run 32-bit x86 programs (see the qemu-i386 test)")
        return()
    endif()
    execute_process(COMMAND ${OUT} RESULT_VARIABLE ran OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(how "natively")
elseif(MODE STREQUAL "qemu")
    if(native_runs)
        message("${skip_marker}: this kernel runs 32-bit x86 programs itself (see the native test)")
        return()
    endif()
    if(unavailable MATCHES "qemu")
        set(qemu qemu-NOTFOUND)
    else()
        find_program(qemu NAMES qemu-i386 qemu-i386-static)
    endif()
    if(NOT qemu)
        message("${skip_marker}: this kernel cannot run 32-bit x86 programs and qemu-i386 is not installed "
                "(Debian package qemu-user)")
        return()
    endif()
    execute_process(COMMAND ${qemu} ${OUT} RESULT_VARIABLE ran OUTPUT_VARIABLE out ERROR_VARIABLE out)
    set(how "under ${qemu}")
else()
    message(FATAL_ERROR "unknown MODE '${MODE}'")
endif()

message("${out}")
if(NOT ran EQUAL 0)
    message(FATAL_ERROR "the 32-bit variable block operations failed (run ${how}): ${ran}")
endif()
message("32-bit variable block operations hold, run ${how}")
