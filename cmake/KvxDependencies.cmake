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
find_package(OpenCV REQUIRED COMPONENTS core imgproc xphoto)
