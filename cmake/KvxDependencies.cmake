# Third-party libraries, all from Debian's packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(wxWidgets 3.2 REQUIRED COMPONENTS gl core base xml)
include(${wxWidgets_USE_FILE})

# One interface target carries the toolkit's flags, so every library that
# includes a toolkit header gets the same definitions.
add_library(kvx_wx INTERFACE)
target_include_directories(kvx_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(kvx_wx INTERFACE ${wxWidgets_DEFINITIONS})
target_compile_options(kvx_wx INTERFACE ${wxWidgets_CXX_FLAGS})
target_link_libraries(kvx_wx INTERFACE ${wxWidgets_LIBRARIES} Threads::Threads)

pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(SDL2 REQUIRED IMPORTED_TARGET sdl2)
pkg_check_modules(TIFF REQUIRED IMPORTED_TARGET libtiff-4)
pkg_check_modules(CFITSIO REQUIRED IMPORTED_TARGET cfitsio)
pkg_check_modules(LIBRAW REQUIRED IMPORTED_TARGET libraw)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(GPHOTO2 REQUIRED IMPORTED_TARGET libgphoto2)
pkg_check_modules(INDI REQUIRED IMPORTED_TARGET libindi)
pkg_check_modules(OPENCV REQUIRED IMPORTED_TARGET opencv4)
find_package(Boost 1.74 REQUIRED)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl)

# Settings files (property_tree INI, header-only; filesystem) and stored-text encryption.
find_package(Boost 1.74 REQUIRED COMPONENTS filesystem)
pkg_check_modules(CRYPTOPP REQUIRED IMPORTED_TARGET libcrypto++)
# libnova (astronomy): Debian ships no pkg-config file for it.
find_path(LIBNOVA_INCLUDE_DIR libnova/libnova.h REQUIRED)
find_library(LIBNOVA_LIBRARY nova REQUIRED)
add_library(kvx_libnova INTERFACE)
target_include_directories(kvx_libnova SYSTEM INTERFACE ${LIBNOVA_INCLUDE_DIR})
target_link_libraries(kvx_libnova INTERFACE ${LIBNOVA_LIBRARY} m)
find_package(OpenCV REQUIRED COMPONENTS core imgproc xphoto)

# The preview's back-ends: SDL2 with SDL_ttf and SDL2_gfx, OpenGL with FTGL.
pkg_check_modules(SDL2_TTF REQUIRED IMPORTED_TARGET SDL2_ttf)
pkg_check_modules(SDL2_GFX REQUIRED IMPORTED_TARGET SDL2_gfx)
pkg_check_modules(FTGL REQUIRED IMPORTED_TARGET ftgl)
find_package(OpenGL REQUIRED)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng)
# The settings and object databases.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# The observatory side's one SSH connection.
pkg_check_modules(LIBSSH REQUIRED IMPORTED_TARGET libssh)
# USB video class cameras from user space.
pkg_check_modules(LIBUVC REQUIRED IMPORTED_TARGET libuvc)
