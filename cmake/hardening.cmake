# Hardening of the release builds (Release, RelWithDebInfo, MinSizeRel) on POSIX, as Debian builds
# its packages: _FORTIFY_SOURCE=2, -fstack-protector-strong, position-independent executables,
# full RELRO and BIND_NOW. The sanitizer and fuzz builds are left as they are: they bring their
# own checks, and _FORTIFY_SOURCE hides calls from AddressSanitizer. The package stage checks the
# packaged programs with readelf.
option(TOLVANE_HARDEN "Harden the release builds (POSIX)" ON)
if(NOT TOLVANE_HARDEN OR WIN32 OR TOLVANE_SANITIZE OR TOLVANE_BUILD_FUZZ)
  return()
endif()

set(release "$<CONFIG:Release,RelWithDebInfo,MinSizeRel>")
# -U first: a compiler that defines its own level would otherwise warn of a redefinition.
add_compile_options("$<${release}:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2;-fstack-protector-strong>")
add_link_options("$<${release}:LINKER:-z,relro,-z,now>")

cmake_policy(SET CMP0083 NEW)
include(CheckPIESupported)
check_pie_supported(LANGUAGES C CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
