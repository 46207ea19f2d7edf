# Installs the build into a scratch prefix and checks that the manual pages,
# the completion, the menu entries and the metadata are where Debian expects
# them: cmake -DBUILD=... -DPREFIX=... -P InstallLayout.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX} OUTPUT_QUIET RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(missing "")
foreach(f
    bin/morvantis bin/morvantis-cli bin/jtviewer bin/morvantis-simrt
    share/man/man1/morvantis.1.gz share/man/man1/morvantis-cli.1.gz share/man/man1/jtviewer.1.gz
    share/man/man1/morvantis-simrt.1.gz
    share/bash-completion/completions/morvantis-cli
    share/applications/morvantis.desktop share/applications/jtviewer.desktop
    share/metainfo/io.morvantis.Morvantis.metainfo.xml
    share/morvantis/screenshots/main-window.png
    share/mime/packages/morvantis-project.xml)
  if(NOT EXISTS ${PREFIX}/${f})
    list(APPEND missing ${f})
  endif()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()
