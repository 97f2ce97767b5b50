# Small helpers shared by the module and test lists.

# vellumark_test(NAME name SOURCES a.cpp ... LIBS lib ... [LABELS label ...])
# One GoogleTest executable, its cases registered with CTest one by one.
function(vellumark_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${T_NAME} PRIVATE ${CMAKE_SOURCE_DIR})
  # Test code needs no full optimisation nor full debug info; both halve its compile time, which
  # dominates a build on a small machine. The libraries under test keep the build's own flags.
  # At -O1 GCC 12 warns of uninitialised variant storage it cannot see through; those warnings
  # are known false positives there and stay on for the code under test.
  target_compile_options(${T_NAME} PRIVATE -O1 -g1 -Wno-maybe-uninitialized)
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${T_TIMEOUT}
    # One variable per property: gtest_discover_tests splits a property's value at ";".
    ENVIRONMENT "VELLUMARK_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    ENVIRONMENT_MODIFICATION "VELLUMARK_SOURCE_DIR=set:${CMAKE_SOURCE_DIR}")
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if("display" IN_LIST T_LABELS)
    # A window under a virtual display starts slowly on a loaded machine: keep these apart.
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST PROPERTIES ${properties})
endfunction()

# vellumark_embed_text(TARGET target SYMBOL name FILE path): compiles the file's text into
# `target` as `std::string_view vellumark::embedded::name()`, rebuilt when the file changes.
function(vellumark_embed_text)
  cmake_parse_arguments(E "" "TARGET;SYMBOL;FILE" "" ${ARGN})
  get_filename_component(source ${E_FILE} ABSOLUTE)
  set(generated ${CMAKE_CURRENT_BINARY_DIR}/embedded_${E_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${generated}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${generated} -DSYMBOL=${E_SYMBOL}
            -P ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    DEPENDS ${source} ${CMAKE_SOURCE_DIR}/cmake/embed_text.cmake
    VERBATIM)
  target_sources(${E_TARGET} PRIVATE ${generated})
endfunction()
