# The SVG converter's shapes drawn by the player against librsvg's rendering of the same drawings,
# run on Debian's interpreter, which holds svgelements, fonttools, numpy and PIL.
if(TARGET ravelmoor)
  add_test(NAME svgshapes_oracle COMMAND ${MOVIEWRITER_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/oracle_test.py
           $<TARGET_FILE:moviewriter_tool> $<TARGET_FILE:ravelmoor> ${CMAKE_CURRENT_LIST_DIR}/fixtures)
  set_tests_properties(svgshapes_oracle PROPERTIES ENVIRONMENT "RAVELMOOR_MODE=headless")
endif()
