# The libraries of the application and the rule that keeps their dependencies honest: each is a
# shared library linked with --no-undefined, so it builds only when everything it calls comes from
# itself or from a target it declares. A function defined in a feature that the caller does not
# declare (a hidden dependency) stops the link of the caller's library.

# The headers nearly every file of ours includes; each library and the tests precompile them once.
set(OLVARIN_PCH_CORE <QByteArray> <QHash> <QList> <QObject> <QPointer> <QString> <QStringList>
    <QJsonArray> <QJsonDocument> <QJsonObject> <QDateTime> <QTimer>
    <qcoro/qcorotask.h> <algorithm> <functional> <memory> <optional> <variant> <vector>)
set(OLVARIN_PCH_WIDGETS <QWidget> <QLabel> <QHBoxLayout> <QVBoxLayout> <QPushButton> <QLineEdit>
    <QToolButton> <QPainter>)

# A build made once compiles a target's sources in batches of `size`: most of a file's compile
# goes to the headers and templates the files share. Names local to a file must then differ
# between the files of one target.
function(olvarin_batch_sources target size)
    if(OLVARIN_ONE_OFF_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${size})
        # A batch includes the sources as if they were headers: GCC then warns of every
        # anonymous-namespace type used by a template, which is the files' normal way.
        target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
endfunction()

function(olvarin_library_settings target)
    if(OLVARIN_PCH)
        target_precompile_headers(${target} PRIVATE ${ARGN})
    endif()
    olvarin_batch_sources(${target} 16)
endfunction()

# The libraries below the screens build a chain of + in one allocation (QStringBuilder) and turn
# text into bytes only where the code says which encoding: the bytes they write to a file or the
# wire are then chosen, not left to an implicit conversion. The screens and the tests keep Qt's
# plain rules.
function(olvarin_logic_string_rules target)
    target_compile_definitions(${target} PRIVATE QT_USE_QSTRINGBUILDER QT_NO_CAST_TO_ASCII)
endfunction()

# olvarin_add_library(<target> <source>...): one shared library of the application, installed
# beside the others.
function(olvarin_add_library target)
    add_library(${target} SHARED ${ARGN})
    target_link_options(${target} PRIVATE LINKER:--no-undefined)
    # A library's references to its own functions are bound when it is linked: the loader then
    # looks up none of them at start-up, which over our many libraries was a sixth of the CPU time
    # to the first window. Functions only: data (the providers, whose address is their identity)
    # stays one object for every library.
    target_link_options(${target} PRIVATE LINKER:-Bsymbolic-functions)
    # Installed side by side: each finds the others in its own folder.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endfunction()

# The target that a user of a feature links: its screens when it has any, else its logic.
function(olvarin_feature_target feature result)
    if(NOT IS_DIRECTORY ${OLVARIN_FEATURES_DIR}/${feature})
        message(FATAL_ERROR "no feature named ${feature} in ${OLVARIN_FEATURES_DIR}")
    endif()
    file(GLOB_RECURSE screens ${OLVARIN_FEATURES_DIR}/${feature}/presentation/*.cpp
        ${OLVARIN_FEATURES_DIR}/${feature}/presentation/*.h)
    if(screens)
        set(${result} feature_${feature}_screens PARENT_SCOPE)
    else()
        set(${result} feature_${feature} PARENT_SCOPE)
    endif()
endfunction()

# olvarin_add_feature(<name> [DEPENDS <feature>...] [PUBLIC_DEPENDS <feature>...]
#                     [SCREENS_DEPEND <feature>...] [SCREENS_PUBLIC_DEPEND <feature>...]
#                     [LIBRARIES <target>...])
# Called from src/app/features/<name>/CMakeLists.txt. Makes two libraries from the folder's files
# (new files are picked up by the globs):
#   feature_<name>          domain/ and data/: core and the logic of the DEPENDS and PUBLIC_DEPENDS
#                           features, no Widgets;
#   feature_<name>_screens  presentation/, when the feature has screens: its own logic, the shared
#                           widgets (CoreWidgets) and the SCREENS_DEPEND and SCREENS_PUBLIC_DEPEND
#                           features (their screens when they have any, else their logic).
# The plain lists link privately: a user of this feature that calls into one of them must declare
# it itself, or its link fails. The PUBLIC_ lists are for features whose types this feature's own
# headers hand on; tools/check_deps.py holds the lists to the include lines.
# LIBRARIES are outside libraries the logic uses itself (SQLite, Qt modules beyond the core's).
function(olvarin_add_feature name)
    cmake_parse_arguments(ARG "" "" "DEPENDS;PUBLIC_DEPENDS;SCREENS_DEPEND;SCREENS_PUBLIC_DEPEND;LIBRARIES" ${ARGN})
    if(ARG_UNPARSED_ARGUMENTS)
        message(FATAL_ERROR "olvarin_add_feature(${name}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
    endif()
    set(folder ${OLVARIN_FEATURES_DIR}/${name})
    file(GLOB_RECURSE logic_sources CONFIGURE_DEPENDS ${folder}/domain/*.cpp ${folder}/domain/*.h
        ${folder}/data/*.cpp ${folder}/data/*.h)
    file(GLOB_RECURSE screen_sources CONFIGURE_DEPENDS ${folder}/presentation/*.cpp ${folder}/presentation/*.h)

    set(logic feature_${name})
    olvarin_add_library(${logic} ${logic_sources})
    target_link_libraries(${logic} PUBLIC Core ${ARG_LIBRARIES})
    foreach(feature ${ARG_DEPENDS})
        target_link_libraries(${logic} PRIVATE feature_${feature})
    endforeach()
    foreach(feature ${ARG_PUBLIC_DEPENDS})
        target_link_libraries(${logic} PUBLIC feature_${feature})
    endforeach()
    olvarin_library_settings(${logic} ${OLVARIN_PCH_CORE})
    olvarin_logic_string_rules(${logic})

    set(top ${logic})
    if(screen_sources)
        set(top feature_${name}_screens)
        olvarin_add_library(${top} ${screen_sources})
        target_link_libraries(${top} PUBLIC ${logic} CoreWidgets)
        foreach(feature ${ARG_SCREENS_DEPEND})
            olvarin_feature_target(${feature} used)
            target_link_libraries(${top} PRIVATE ${used})
        endforeach()
        foreach(feature ${ARG_SCREENS_PUBLIC_DEPEND})
            olvarin_feature_target(${feature} used)
            target_link_libraries(${top} PUBLIC ${used})
        endforeach()
        olvarin_library_settings(${top} ${OLVARIN_PCH_CORE} ${OLVARIN_PCH_WIDGETS})
    elseif(ARG_SCREENS_DEPEND OR ARG_SCREENS_PUBLIC_DEPEND)
        message(FATAL_ERROR "olvarin_add_feature(${name}): SCREENS_DEPEND without presentation/ files")
    endif()
    set_property(GLOBAL APPEND PROPERTY OLVARIN_FEATURE_TARGETS ${top})
    # Every feature it names, for the programs that test it (tests/CMakeLists.txt): a feature's
    # tests reach its fixtures and fakes through what it uses privately as well.
    set_property(GLOBAL PROPERTY OLVARIN_FEATURE_USES_${name} ${ARG_DEPENDS} ${ARG_PUBLIC_DEPENDS}
        ${ARG_SCREENS_DEPEND} ${ARG_SCREENS_PUBLIC_DEPEND})
endfunction()
