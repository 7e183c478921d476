# Shared by the scripts: the packages the build needs, and configuring a
# build folder. Sourced, not run.

# Installs (as root, with apt-get) or names the Debian packages that are
# missing. Arguments: "build" for the program, "test" for every test too,
# "fuzz" for the program and the fuzzer, "bench" for the benchmarks' peers,
# "package" for building and checking the Debian package.
ensure_packages() {
    local missing=()
    command -v cmake >/dev/null 2>&1 || missing+=(cmake)
    command -v g++ >/dev/null 2>&1 || missing+=(g++)
    command -v ninja >/dev/null 2>&1 || missing+=(ninja-build)
    [ -e /usr/include/curses.h ] || [ -e /usr/include/ncursesw/curses.h ] || missing+=(libncurses-dev)
    if [ "$1" = test ]; then
        [ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
        [ -e /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
        command -v tmux >/dev/null 2>&1 || missing+=(tmux)
        # GNU screen, for the test of the Esc key under it.
        command -v screen >/dev/null 2>&1 || missing+=(screen)
        # A real xterm on a virtual display, driven by key events, its
        # screen read back beside tmux's.
        command -v xterm >/dev/null 2>&1 || missing+=(xterm)
        command -v Xvfb >/dev/null 2>&1 || missing+=(xvfb)
        command -v xdotool >/dev/null 2>&1 || missing+=(xdotool)
        [ -d /usr/share/fonts/X11/misc ] || missing+=(xfonts-base)
        [ -e /usr/include/nlohmann/json.hpp ] || missing+=(nlohmann-json3-dev)
        command -v iconv >/dev/null 2>&1 || missing+=(libc-bin)
        # diff runs the system's diff.
        command -v diff >/dev/null 2>&1 || missing+=(diffutils)
        # FAT disk images: mtools is the program's engine, the others make
        # and check the test images.
        command -v mcopy >/dev/null 2>&1 || missing+=(mtools)
        [ -x /usr/sbin/mkfs.fat ] || [ -x /sbin/mkfs.fat ] || missing+=(dosfstools)
        [ -x /usr/sbin/sfdisk ] || [ -x /sbin/sfdisk ] || missing+=(fdisk)
        # DOS itself, headless, runs the installed start-up files.
        command -v dosbox >/dev/null 2>&1 || missing+=(dosbox)
        # Translated host messages, for the tests that run mtools under a
        # German and a French locale.
        [ -d /usr/share/i18n/locales ] || missing+=(locales)
        [ -e /usr/share/locale/de/LC_MESSAGES/libc.mo ] || missing+=(libc-l10n)
    fi
    if [ "$1" = test ]; then
        # The manual page's and the completion's tests.
        command -v mandoc >/dev/null 2>&1 || missing+=(mandoc)
    fi
    if [ "$1" = test ] || [ "$1" = package ]; then
        # The Debian package (scripts/package): dpkg-shlibdeps and file for
        # cpack, lintian to check it, man and bash-completion to try it.
        command -v dpkg-shlibdeps >/dev/null 2>&1 || missing+=(dpkg-dev)
        command -v file >/dev/null 2>&1 || missing+=(file)
        command -v lintian >/dev/null 2>&1 || missing+=(lintian)
        command -v man >/dev/null 2>&1 || missing+=(man-db)
        [ -e /usr/share/bash-completion/bash_completion ] || missing+=(bash-completion)
    fi
    if [ "$1" = bench ]; then
        [ -e /usr/include/benchmark/benchmark.h ] || missing+=(libbenchmark-dev)
        # The peers the terminal benchmark runs beside BOOT-DECK.
        command -v nano >/dev/null 2>&1 || missing+=(nano)
        command -v vim >/dev/null 2>&1 || missing+=(vim)
        # The image benchmark makes its images as the tests do.
        command -v mcopy >/dev/null 2>&1 || missing+=(mtools)
        [ -x /usr/sbin/mkfs.fat ] || [ -x /sbin/mkfs.fat ] || missing+=(dosfstools)
        [ -x /usr/sbin/sfdisk ] || [ -x /sbin/sfdisk ] || missing+=(fdisk)
        # The look-up benchmark counts the folder run's host calls.
        command -v strace >/dev/null 2>&1 || missing+=(strace)
    fi
    if [ "$1" = test ] || [ "$1" = fuzz ]; then
        command -v clang++ >/dev/null 2>&1 || missing+=(clang)
        compgen -G '/usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-*.a' >/dev/null ||
            missing+=("$(fuzzer_package)")
    fi
    [ ${#missing[@]} -eq 0 ] && { ensure_locales "$1"; return 0; }
    if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
        echo "Installing ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        apt-get install -y --no-install-recommends "${missing[@]}" </dev/null
        ensure_locales "$1"
    else
        echo "Missing packages: ${missing[*]}" >&2
        echo "Install them first, e.g.: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
}

# The German and French locales the tests run mtools under (as root).
ensure_locales() {
    [ "$1" = test ] && [ "$(id -u)" = 0 ] || return 0
    local l
    for l in de_DE fr_FR; do
        locale -a 2>/dev/null | grep -qx "$l.utf8" || localedef -i "$l" -f UTF-8 "$l.UTF-8" || true
    done
}

# The package with clang's libFuzzer for the clang that is installed.
fuzzer_package() {
    local v
    v=$(clang++ --version 2>/dev/null | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
    echo "libclang-rt-${v:-14}-dev"
}

# configure_build DIR [cmake options...]: configures DIR (Ninja when there
# is ninja and the folder is new).
configure_build() {
    local dir=$1
    shift
    local generator=()
    if [ ! -e "$dir/CMakeCache.txt" ] && command -v ninja >/dev/null 2>&1; then
        generator=(-G Ninja)
    fi
    cmake -S . -B "$dir" "${generator[@]}" "$@"
}

build_jobs() {
    nproc 2>/dev/null || echo 2
}
