# Cross build for Debian armhf (32-bit ARM, hard float) with Debian's cross toolchain; the test
# programs run under qemu-user. Libraries, headers and pkg-config files come from the armhf multiarch
# directories only; programs (javac, python3, ffmpeg) from the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_LIBRARY_ARCHITECTURE arm-linux-gnueabihf)

set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)

# The host's own libraries and configurations are never candidates.
set(CMAKE_IGNORE_PREFIX_PATH /usr/lib/x86_64-linux-gnu/cmake)
set(CMAKE_IGNORE_PATH /usr/lib/x86_64-linux-gnu /lib/x86_64-linux-gnu /usr/include/x86_64-linux-gnu)
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/arm-linux-gnueabihf/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# gtest_discover_tests and ctest run the test programs through the emulator (the armhf loader and
# libraries are installed on the host by multiarch).
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm)
