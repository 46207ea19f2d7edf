# Writes a program's manual page from its own help: cmake -DPROGRAM=... -DOUT=...gz -P ManualPage.cmake
# The page is gzipped without a time stamp, as Debian keeps manual pages.
get_filename_component(page ${OUT} NAME_WLE)
get_filename_component(dir ${OUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
set(ENV{QT_QPA_PLATFORM} offscreen)
execute_process(COMMAND ${PROGRAM} --manpage OUTPUT_FILE ${dir}/${page} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --manpage failed: ${rc}")
endif()
execute_process(COMMAND gzip -9nf ${dir}/${page} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${page} failed: ${rc}")
endif()
