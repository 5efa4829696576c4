# Installs the Debian packages listed under .ci/packages/<kind>/*.txt that are
# missing.  Sourced by run.sh and test.sh.
zz_install_packages() {
  local root missing=() pkg
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  for kind in "$@"; do
    for pkg in $(cat "$root"/.ci/packages/"$kind"/*.txt 2>/dev/null | sed 's/#.*//'); do
      dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
    done
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
