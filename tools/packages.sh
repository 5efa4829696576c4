# Installs the Debian packages listed under .ci/packages/<kind>/*.txt that are
# missing.  Sourced by run.sh and test.sh.  A package named NAME:ARCH of
# another architecture has that architecture added to dpkg first.
zz_install_packages() {
  local root missing=() pkg arch sudo=""
  root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  for kind in "$@"; do
    for pkg in $(cat "$root"/.ci/packages/"$kind"/*.txt 2>/dev/null | sed 's/#.*//'); do
      dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" && continue
      missing+=("$pkg")
      case "$pkg" in
        *:*)
          arch="${pkg##*:}"
          if [ "$arch" != "$(dpkg --print-architecture)" ] &&
             ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
            $sudo dpkg --add-architecture "$arch"
          fi ;;
      esac
    done
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing Debian packages: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
