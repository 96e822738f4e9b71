#!/usr/bin/env bash
# Installs what Olvarin needs on Debian 12, builds it, and either starts it or runs every test.
#   bash tools/olvarin.sh run    install, build, start the application
#   bash tools/olvarin.sh test   install, build, run all tests
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD_DIR=${OLVARIN_BUILD_DIR:-$ROOT/build}
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"

install_packages() {
    mapfile -t packages < tools/packages.txt
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        $SUDO apt-get update
        DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
    fi
}

build() {
    export CCACHE_DIR=${CCACHE_DIR:-$HOME/.cache/ccache}
    local options=()
    # CI treats every compiler warning as an error; developers are not blocked by one.
    # CI builds once from nothing: batched libraries and -Og keep that build short.
    [ "${CI:-}" = true ] && options+=(-DOLVARIN_WERROR=ON -DOLVARIN_ONE_OFF_BUILD=ON)
    cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
    cmake --build "$BUILD_DIR" --parallel "$(nproc)"
}

# Runs a command inside a private D-Bus session with an unlocked, throwaway gnome-keyring.
with_keyring() {
    local keyring_home
    keyring_home=$(mktemp -d)
    # The directory holds the keyring: it goes away however the command ends (a failing test
    # run under `set -e` included). The subshell keeps the trap to this call.
    (
    trap 'rm -rf "$keyring_home"' EXIT
    trap 'exit 130' INT
    trap 'exit 143' TERM
    # The keyring lives in the throwaway directory. With OLVARIN_KEEP_HOME=1 the program itself
    # gets the caller's home back, so its settings and local vault outlive the run; tests keep the
    # throwaway home.
    OLVARIN_HOME="$HOME" OLVARIN_DATA_HOME="${XDG_DATA_HOME:-}" \
    KEYRING_PASSWORD=$(head -c 24 /dev/urandom | base64) HOME="$keyring_home" XDG_DATA_HOME="$keyring_home/data" \
    dbus-run-session -- sh -c '
        # Without XDG_RUNTIME_DIR each daemon picks its own control directory: hand the
        # login daemon'"'"'s to the second call so that it finds the unlocked login keyring.
        eval "$(printf "%s" "$KEYRING_PASSWORD" | gnome-keyring-daemon --login 2>/dev/null)"
        export GNOME_KEYRING_CONTROL
        eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)"
        unset KEYRING_PASSWORD
        if [ "${OLVARIN_KEEP_HOME:-}" = 1 ]; then
            export HOME="$OLVARIN_HOME"
            if [ -n "$OLVARIN_DATA_HOME" ]; then export XDG_DATA_HOME="$OLVARIN_DATA_HOME"; else unset XDG_DATA_HOME; fi
        fi
        unset OLVARIN_HOME OLVARIN_DATA_HOME OLVARIN_KEEP_HOME
        "$@"' sh "$@"
    )
}

secret_service_running() {
    [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] && command -v dbus-send >/dev/null &&
        dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q "boolean true"
}

run_app() {
    local app=("$BUILD_DIR/src/host/Olvarin")
    [ -x "${app[0]}" ] || app=("$BUILD_DIR/Olvarin")
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
        echo "No display found: starting Olvarin under a virtual X server (Xvfb)."
        app=(xvfb-run -a -s "-screen 0 1400x900x24" "${app[@]}")
    fi
    if secret_service_running; then
        exec "${app[@]}"
    fi
    echo "No Secret Service is running: starting a private, unlocked gnome-keyring for this run."
    echo "Its random password and its directory go away when Olvarin ends, so stored sign-ins do not outlive this run."
    OLVARIN_KEEP_HOME=1 with_keyring "${app[@]}"
}

# The independent peers some tests run with Node.js; without npm those tests skip.
install_test_peers() {
    command -v npm >/dev/null || { echo "npm not found: the tests that need an npm peer will skip."; return 0; }
    npm ci --prefix tests/data/passkeys --no-audit --no-fund
}

run_tests() {
    export QT_QPA_PLATFORM=offscreen
    # Twice the cores: many tests spend much of their time waiting (for a child process, a
    # display, a server's answer), and every test holds under load.
    local jobs
    jobs=$(($(nproc) * 2))
    with_keyring ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$jobs" --timeout 600
}

case "${1:-}" in
    run)  install_packages; build; run_app ;;
    test) install_packages; install_test_peers; build; run_tests ;;
    build) build ;;
    *) echo "usage: $0 run|test|build" >&2; exit 2 ;;
esac
