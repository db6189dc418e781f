# Registers one Qt Test executable: offscreen, with a timeout, a label per library and
# the fixtures path. Extra sources may follow the library name.
function(tonelith_add_test name library)
  add_executable(${name} ${name}.cpp ${ARGN})
  target_link_libraries(${name} PRIVATE tonelith_${library} Qt6::Test)
  target_compile_options(${name} PRIVATE ${TONELITH_WARNINGS})
  target_compile_definitions(${name} PRIVATE
    TONELITH_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures")
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp second_deadlock_stack=1;ASAN_OPTIONS=detect_leaks=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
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
