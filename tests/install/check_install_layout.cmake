# Installs the build into a throwaway prefix and checks that every part sits in its XDG place.
# Run with -DBUILD_DIR=... -DPREFIX=... -DLIBDIR=...
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
    RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
set(expected
    bin/Olvarin
    ${LIBDIR}/libApp.so
    share/applications/olvarin.desktop
    share/icons/hicolor/64x64/apps/olvarin.png)
foreach(path ${expected})
    if(NOT EXISTS ${PREFIX}/${path})
        message(FATAL_ERROR "not installed: ${path}")
    endif()
endforeach()
file(READ ${PREFIX}/share/applications/olvarin.desktop entry)
if(NOT entry MATCHES "\nExec=Olvarin\n" OR NOT entry MATCHES "\nIcon=olvarin\n")
    message(FATAL_ERROR "the menu entry does not start the installed program with its icon")
endif()
# The menu's texts come in every language of the catalogue (desktop_entry checks the form).
foreach(language de es fr it pt)
    foreach(key GenericName Comment Keywords)
        if(NOT entry MATCHES "\n${key}\\[${language}\\]=[^\n]+")
            message(FATAL_ERROR "the menu entry has no ${key}[${language}]")
        endif()
    endforeach()
endforeach()
file(REMOVE_RECURSE ${PREFIX})
