# The Debian package, made by `cpack -G DEB` in a tree configured with CMAKE_INSTALL_PREFIX=/usr
# (scripts/package does both): what `cmake --install` puts there, and what Debian asks of a
# package besides (see finish_staging.cmake). Its dependencies are read from the programs, plus
# the PipeWire the driver runs on: the server, whose user units the service starts after, and the
# client modules the daemon's library loads. Recommended: the session manager that links programs
# to the channels, the Pulse server through which browsers and calls see them, and what the panel
# uses when it is there: its interface font, Qt's own Spanish texts and Qt's Wayland platform
# (with it the panel is a native client of a Wayland session; without it, or on X11, it runs
# through X).
set(TAVRIN_PACKAGE_MAINTAINER "Korvane <tavrin@korvane.invalid>" CACHE STRING
    "The Maintainer field of the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tavrin)
set(CPACK_PACKAGE_VENDOR Korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "control panel of 16 virtual audio channels")
set(CPACK_PACKAGE_DESCRIPTION [=[
Tavrin makes 16 virtual audio channels, each an audio device that is a
microphone and a speaker at once: one program plays into it and another
records from it. Its panel meters every channel, sets its volume and mute,
renames it, hides or shows it and chooses its sample rate.
.
On Linux the channels are PipeWire nodes made by tavrin-driverd, which a
user service starts at login; tavrin-driverctl is its command line.]=])
# The package installs where the tree was configured to, so the paths written into the user
# service are the ones it ships.
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TAVRIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "pipewire, libpipewire-0.3-modules, init-system-helpers (>= 1.58)")
string(JOIN ", " CPACK_DEBIAN_PACKAGE_RECOMMENDS
       wireplumber pipewire-pulse pipewire-alsa fonts-paratype qt6-translations-l10n qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/postinst ${CMAKE_CURRENT_LIST_DIR}/postrm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_TAVRIN_DEBIAN_DIR ${CMAKE_CURRENT_LIST_DIR})
set(CPACK_TAVRIN_INSTALLED_FILES ${TAVRIN_INSTALLED_FILES})
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/finish_staging.cmake)

include(CPack)
