# Sourced by the scripts: need_packages PACKAGE... makes sure the Debian
# packages are installed. Missing ones are installed with apt-get when the
# script runs as root; otherwise the script names the one command to run and
# stops.
need_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
            missing+=("$package")
        fi
    done
    [[ ${#missing[@]} == 0 ]] && return 0
    if [[ $(id -u) != 0 ]]; then
        echo "Missing packages: ${missing[*]}. Install them with:" >&2
        echo "    sudo apt-get install --no-install-recommends ${missing[*]}" >&2
        exit 1
    fi
    echo "Installing ${missing[*]}"
    # Another installation may hold the package database for a while.
    local apt_options=(-q -o DPkg::Lock::Timeout=900)
    DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" update >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get "${apt_options[@]}" install -y --no-install-recommends "${missing[@]}" >/dev/null
}
