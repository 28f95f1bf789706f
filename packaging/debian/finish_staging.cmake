# Run by CPack on the staged files, before it packs them: what a Debian package holds beyond the
# installed tree. The copyright file and the changelog go to the package's doc folder, lintian
# learns which of its warnings do not apply here, and man pages and changelog are compressed
# without names or times in the gzip header, so that the same tree always gives the same package.
# The list of installed files that a plain install leaves is no part of a package: the package
# manager keeps its own, and the panel's Uninstall asks it. A package puts nothing in /usr/etc,
# where a plain install to /usr leaves the channels' ALSA devices: as PipeWire's own ALSA package
# does, they go to /usr/share/alsa/alsa.conf.d and a link in /etc/alsa/conf.d, which ALSA reads.
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
set(doc ${root}/share/doc/${CPACK_PACKAGE_NAME})

file(REMOVE ${root}/${CPACK_TAVRIN_INSTALLED_FILES})
get_filename_component(list_folder ${root}/${CPACK_TAVRIN_INSTALLED_FILES} DIRECTORY)
file(GLOB left_in_list_folder ${list_folder}/*)
if(NOT left_in_list_folder)
  file(REMOVE_RECURSE ${list_folder})
endif()

set(alsa_devices alsa/conf.d/60-tavrin.conf)
set(alsa_shared share/alsa/alsa.conf.d/60-tavrin.conf)
get_filename_component(alsa_shared_folder ${root}/${alsa_shared} DIRECTORY)
get_filename_component(alsa_link_folder ${CPACK_TEMPORARY_DIRECTORY}/etc/${alsa_devices} DIRECTORY)
file(MAKE_DIRECTORY ${alsa_shared_folder} ${alsa_link_folder})
file(RENAME ${root}/etc/${alsa_devices} ${root}/${alsa_shared})
file(REMOVE_RECURSE ${root}/etc)
file(CREATE_LINK ${CPACK_PACKAGING_INSTALL_PREFIX}/${alsa_shared}
     ${CPACK_TEMPORARY_DIRECTORY}/etc/${alsa_devices} SYMBOLIC)

file(MAKE_DIRECTORY ${doc})
file(COPY_FILE ${CPACK_TAVRIN_DEBIAN_DIR}/copyright ${doc}/copyright)
file(COPY_FILE ${CPACK_TAVRIN_DEBIAN_DIR}/changelog ${doc}/changelog.Debian)
file(MAKE_DIRECTORY ${root}/share/lintian/overrides)
file(COPY_FILE ${CPACK_TAVRIN_DEBIAN_DIR}/lintian-overrides
     ${root}/share/lintian/overrides/${CPACK_PACKAGE_NAME})

file(GLOB man_pages ${root}/share/man/man*/*.[1-9])
foreach(file IN LISTS man_pages ITEMS ${doc}/changelog.Debian)
  execute_process(COMMAND gzip -9 -n -f ${file} COMMAND_ERROR_IS_FATAL ANY)
endforeach()
