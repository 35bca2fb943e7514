# Builds Block32Check.cpp and the variable block with -m32 and runs the result.
# Needs CXX, SOURCE_DIR and OUT.
execute_process(
    COMMAND ${CXX} -m32 -std=c++20 -Wall -Wextra -Werror -I${SOURCE_DIR}
            ${SOURCE_DIR}/tests/access/Block32Check.cpp ${SOURCE_DIR}/access/InstallerVariableBlock.cpp -o ${OUT}
    RESULT_VARIABLE built OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT built EQUAL 0)
    message(FATAL_ERROR "the 32-bit build failed (is g++-multilib installed?):\n${log}")
endif()
execute_process(COMMAND ${OUT} RESULT_VARIABLE ran OUTPUT_VARIABLE out ERROR_VARIABLE out)
message(STATUS "${out}")
if(NOT ran EQUAL 0)
    message(FATAL_ERROR "the 32-bit layout check failed")
endif()
