# Cross build for 32-bit ARM Linux (armhf), the console's own architecture,
# with Debian's cross compiler and the armhf libraries of its multiarch
# install.  Test programs run under qemu-arm with the host's root as the
# armhf root, where those same libraries and their loader live.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)
# Tests, and custom commands that run one of the build's programs (named by
# its target), run through this.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm -L /)
# pkg-config answers for the armhf libraries, not the host's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
