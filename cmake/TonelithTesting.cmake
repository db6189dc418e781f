# Builds the calling folder's *.cpp/*.h (and those of the FOLDERS named, for a link unit
# made of several folders) into the static library tonelith_<folder>. The libraries named
# before any keyword, or after PUBLIC, are linked PUBLIC; those after PRIVATE, PRIVATE.
# Every name must exist: a misspelt or missing dependency fails the configuration.
function(tonelith_add_library folder)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "PUBLIC;PRIVATE;FOLDERS")
  file(GLOB sources CONFIGURE_DEPENDS *.cpp *.h *.qrc)
  foreach(extra IN LISTS arg_FOLDERS)
    file(GLOB extra_sources CONFIGURE_DEPENDS
      ${PROJECT_SOURCE_DIR}/${extra}/*.cpp ${PROJECT_SOURCE_DIR}/${extra}/*.h)
    list(APPEND sources ${extra_sources})
  endforeach()
  foreach(dependency IN LISTS arg_UNPARSED_ARGUMENTS arg_PUBLIC arg_PRIVATE)
    if(dependency MATCHES "^tonelith_|::" AND NOT TARGET ${dependency})
      message(FATAL_ERROR "tonelith_${folder} names ${dependency}, which does not exist (yet): "
        "check its spelling and the order of TONELITH_LIBRARIES")
    endif()
  endforeach()
  add_library(tonelith_${folder} STATIC ${sources})
  target_include_directories(tonelith_${folder} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(tonelith_${folder} PRIVATE ${TONELITH_WARNINGS})
  target_link_libraries(tonelith_${folder}
    PUBLIC ${arg_UNPARSED_ARGUMENTS} ${arg_PUBLIC} PRIVATE ${arg_PRIVATE})
endfunction()

# Registers one Qt Test executable: offscreen, with a timeout, a label per library and
# the fixtures path. Extra sources may follow the library name. The test links
# tonelith_<library>, or the link unit named by TONELITH_UNIT_<library> (widgets: panel).
function(tonelith_add_test name library)
  add_executable(${name} ${name}.cpp ${ARGN})
  set(unit ${library})
  if(DEFINED TONELITH_UNIT_${library})
    set(unit ${TONELITH_UNIT_${library}})
  endif()
  target_link_libraries(${name} PRIVATE tonelith_${unit} Qt6::Test)
  target_compile_options(${name} PRIVATE ${TONELITH_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    TONELITH_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_RULES=tonelith.*.debug=true\;*.realtime.debug=false;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp second_deadlock_stack=1 die_after_fork=0;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    TIMEOUT 180
    LABELS ${library})
endfunction()

# Adds every tst_*.cpp of the calling folder as a test of the given library.
function(tonelith_add_tests library)
  file(GLOB tests CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} tst_*.cpp)
  foreach(file IN LISTS tests)
    get_filename_component(name ${file} NAME_WE)
    tonelith_add_test(${name} ${library})
  endforeach()
endfunction()
