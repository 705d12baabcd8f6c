# Every folder of src/ is one static library whose sources are found by globbing, so
# adding a file never needs a build-file edit. Files named main.cpp are program entries
# and stay out of the libraries.
function(nw_module name)
  cmake_parse_arguments(M "RECURSE" "" "DIRS;DEPS" ${ARGN})
  set(sources)
  foreach(dir IN LISTS M_DIRS)
    if(M_RECURSE)
      file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h ${CMAKE_SOURCE_DIR}/src/${dir}/*.qrc)
    else()
      file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/src/${dir}/*.h ${CMAKE_SOURCE_DIR}/src/${dir}/*.qrc)
    endif()
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(cpp)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${M_DEPS})
  else()
    add_library(${name} INTERFACE ${sources})
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${M_DEPS})
  endif()
endfunction()

# One test program per tests/ folder: every *Test.cpp of the folder and the folder's support/
# sources are compiled into test_<folder>, so each folder links once. Every case is still
# registered with ctest on its own (and runs in a process of its own); Qt runs offscreen.
# A folder whose tests need a QApplication before main passes OWN_MAIN and keeps a main in support/.
# RECURSE also takes the *Test.cpp of subfolders (tests of src/panel/sections live in
# tests/panel/sections and join test_panel); support/ folders are never tests.
# The program's target name is returned in <var> when TARGET_VAR is given, for folder-specific
# definitions and dependencies.
function(nw_tests dir)
  cmake_parse_arguments(T "OWN_MAIN;RECURSE" "TARGET_VAR" "DEPS" ${ARGN})
  if(T_RECURSE)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
    list(FILTER tests EXCLUDE REGEX "/support/")
  else()
    file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*Test.cpp)
  endif()
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  string(REPLACE "/" "_" prefix "${dir}")
  set(target test_${prefix})
  if(T_TARGET_VAR)
    set(${T_TARGET_VAR} ${target} PARENT_SCOPE)
  endif()
  if(NOT tests)
    return()
  endif()
  add_executable(${target} ${tests} ${support})
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${target} PRIVATE ${T_DEPS} nw_testsupport GTest::gmock GTest::gtest)
  if(NOT T_OWN_MAIN)
    target_link_libraries(${target} PRIVATE GTest::gmock_main)
  endif()
  target_precompile_headers(${target} REUSE_FROM nw_testpch)
  # Tests declare no Qt meta-objects of their own: no moc step per program.
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
  target_compile_definitions(${target} PRIVATE
    NW_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    NW_FIXTURES_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures"
    NW_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    TEST_PREFIX "${dir}/"
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  # The whole program once more, every case in one process: a case that leaves something behind
  # (a widget waiting for deferred deletion, a shared object in another state) breaks a later one
  # only there. Labelled "whole" (ctest -L whole runs only these, -LE whole leaves them out).
  # The end-to-end cases start a desktop of their own each: they are whole already.
  if(NOT dir STREQUAL "e2e")
    add_test(NAME ${dir}/whole-program COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${dir}/whole-program PROPERTIES
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 900 LABELS whole)
  endif()
endfunction()
