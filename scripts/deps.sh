# Installs the Debian packages a command needs when they are missing. Sourced by run.sh, test.sh
# and .ci/run.
#   kv_install_deps <group>...    groups: build test bench fuzz media fixtures sound gui
kv_packages_build="build-essential cmake ninja-build ccache pkg-config python3 lld"
kv_packages_media="libjpeg62-turbo-dev libasound2-dev"
kv_packages_test="libgtest-dev libgmock-dev"
kv_packages_bench="libbenchmark-dev libsqlite3-dev liblmdb-dev zlib1g-dev liblz4-dev libgif-dev libsndfile1-dev"
kv_packages_fuzz="clang libclang-rt-14-dev"
kv_packages_fixtures="imagemagick netpbm giflib-tools libjpeg-turbo-progs sox assimp-utils"
kv_packages_sound="libsdl2-dev"
# The window programs (wxWidgets on GTK 3), the virtual X server their tests run under and its
# test extension, through which the tests turn the mouse wheel.
kv_packages_gui="libwxgtk3.2-dev libcairo2-dev xvfb xauth libxtst-dev"

kv_install_deps() {
  local want="" missing="" group pkg var
  for group in "$@"; do
    var="kv_packages_${group}"
    want="$want ${!var}"
  done
  for pkg in $want; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $pkg"
    fi
  done
  [ -z "$missing" ] && return 0
  echo "Installing:$missing" >&2
  local sudo=""
  if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  $sudo apt-get install -y -qq --no-install-recommends $missing
}

kv_jobs() {
  nproc 2>/dev/null || echo 2
}
