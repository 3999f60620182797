# cmake -DPROGRAM=<file> -P CheckHeadlessLinks.cmake
# Fails when the program's shared libraries include a platform library (SDL,
# OpenAL, the GL and window system drivers), then runs it.
execute_process(COMMAND ldd ${PROGRAM} OUTPUT_VARIABLE libs ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd ${PROGRAM} failed: ${error}")
endif()
message(STATUS "ldd ${PROGRAM}:\n${libs}")
foreach(platform libSDL2 libopenal libGL libEGL libGLX libwayland)
  string(REGEX MATCH "(^|[ \t/])${platform}[-.][^\n]*" found "${libs}")
  if(found)
    message(FATAL_ERROR "${PROGRAM} needs a platform library: ${found}")
  endif()
endforeach()
execute_process(COMMAND ${PROGRAM} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE ran)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} failed (${ran}): ${out}${err}")
endif()
