# `cmake --install` leaves a list of every file it wrote and every folder it made, relative to the
# prefix, in ${TAVRIN_INSTALLED_FILES}, so that the panel's Uninstall takes away exactly those
# (src/maintenance/installed_files.h reads it). Included by the top-level list before any install
# rule: tavrin_installed_files_begin() must come first and tavrin_installed_files_end() last.
set(TAVRIN_INSTALLED_FILES ${CMAKE_INSTALL_DATADIR}/tavrin/installed-files)

# Every folder an install rule writes into, relative to the prefix. Which of them (and of the
# folders above them) an install made is known only before it writes, so they are listed here;
# an install that writes anywhere else stops and says so.
set(TAVRIN_INSTALL_FOLDERS
  ${CMAKE_INSTALL_BINDIR}
  ${CMAKE_INSTALL_DATADIR}/applications
  ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/48x48/apps
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/128x128/apps
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps
  ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
  ${CMAKE_INSTALL_DATADIR}/metainfo
  ${CMAKE_INSTALL_DATADIR}/tavrin
  ${CMAKE_INSTALL_MANDIR}/man1
  etc/alsa/conf.d
  lib/systemd/user)

function(tavrin_installed_files_step step)
  set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/installed_files_${step}.cmake)
  # Its text goes into the install rule, so a change to it configures again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${script})
  file(READ ${script} code)
  install(CODE "set(tavrin_folders [==[${TAVRIN_INSTALL_FOLDERS}]==])
set(tavrin_list [==[${TAVRIN_INSTALLED_FILES}]==])
${code}")
endfunction()

macro(tavrin_installed_files_begin)
  tavrin_installed_files_step(begin)
endmacro()
macro(tavrin_installed_files_end)
  tavrin_installed_files_step(end)
endmacro()
