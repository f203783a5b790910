# Debian packages the project builds and runs with; installed only when missing.
FLUMPET_PACKAGES=(
    cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
    nlohmann-json3-dev libtiff-dev libassimp-dev libembree-dev libcli11-dev libtinygltf-dev libzstd-dev libbullet-dev libcpp-httplib-dev pkg-config assimp-testmodels minetest-data minetest-mod-maidroid chromium
)

ensure_packages() {
    local missing=()
    for p in "${FLUMPET_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

ensure_npm() {
    command -v npm >/dev/null && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends nodejs npm >/dev/null
}

# Installs a folder's npm packages from its lock file when the file that shows them is missing.
ensure_npm_folder() {
    local dir="$1" shows="$2" what="$3"
    [ -e "$dir/$shows" ] && return 0
    ensure_npm
    echo "Installing $what into ${dir#*/../../}"
    (cd "$dir" && npm ci --no-audit --no-fund --silent)
}

# The Khronos glTF validator (npm), which the tests run on exported files.
ensure_gltf_validator() {
    ensure_npm_folder "$(dirname "${BASH_SOURCE[0]}")/../../tools/gltf-validator" node_modules/gltf-validator "the glTF validator"
}

# A second physics engine (Rapier, npm) that simulates the rig `flumpet rig --physics` writes.
ensure_physics_check() {
    ensure_npm_folder "$(dirname "${BASH_SOURCE[0]}")/../../tools/physics-check" node_modules/@dimforge/rapier3d-compat "the second engine's check"
}

# The page `flumpet view` serves (three.js), installed locally so that it works without internet.
ensure_viewer_packages() {
    ensure_npm_folder "$(dirname "${BASH_SOURCE[0]}")/../../app/viewer" node_modules/three/build/three.module.js "the viewer page's packages"
}
