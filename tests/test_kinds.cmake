# Each test carries the label of its kind, so that `ctest -L KIND` runs one
# kind (docs/testing.md): unit (GoogleTest's unit and pixel tests), rules (the
# rules' library), tools (the tools and the generators, and what they made
# that is committed), source (checks of the source tree), e2e (end to end),
# arm (the ARM builds' own tests) and web (the browser build's).
set(TEST_KINDS unit rules tools source e2e arm web)

# The test NAME, of the kind KIND: every test of this build has a kind, so
# that none is left out of `ctest -L KIND`. It lists those that have none.
function(stickscope_test_kinds_check name kind)
    list(JOIN TEST_KINDS "|" kinds)
    add_test(NAME ${name} COMMAND ${CMAKE_CTEST_COMMAND} --show-only --label-exclude "^(${kinds})$"
             WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES PASS_REGULAR_EXPRESSION "\nTotal Tests: 0\n"
                                            LABELS ${kind} TIMEOUT 10)
endfunction()
