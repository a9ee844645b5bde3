# `cmake --install` (and `make install`): each file where its users look.
# lib/frei0r-1 is a fixed name (not the multiarch lib folder): it is the one
# that ffmpeg, MLT and GStreamer search under /usr and /usr/local without
# FREI0R_PATH. The tool's plug-in library goes to lib/dravel/, where the
# installed tool finds it (host/library.cpp). The editors' descriptions, the
# man page and the completion are installed when the tree has them.
if(WIN32)
  return()
endif()

install(TARGETS dravel_cli RUNTIME DESTINATION bin)
install(TARGETS dravel LIBRARY DESTINATION lib/dravel)
if(TARGET dravel_frei0r)
  install(TARGETS dravel_frei0r LIBRARY DESTINATION lib/frei0r-1)
endif()
install(DIRECTORY ${PROJECT_SOURCE_DIR}/frei0r/kdenlive/ DESTINATION share/kdenlive/effects
        OPTIONAL FILES_MATCHING PATTERN "*.xml")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/frei0r/shotcut/ DESTINATION share/shotcut/qml/filters/dravel
        OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/dravel.1 DESTINATION share/man/man1 OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/dravel-completion.bash
        DESTINATION share/bash-completion/completions RENAME dravel OPTIONAL)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION share/doc/dravel)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION share/doc/dravel/examples)
