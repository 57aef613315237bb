#!/usr/bin/env bash
# fetch-source.sh PACKAGE FOLDER: puts the upstream source of a Debian source package (the version
# of this machine's release) into FOLDER/PACKAGE, for the builds on another processor that compile
# a library themselves instead of linking the system's. Uses its own package lists under FOLDER,
# so the machine's apt set-up is left as it is. Does nothing when FOLDER/PACKAGE is already there.
set -euo pipefail
package=$1
folder=$(mkdir -p "$2" && cd "$2" && pwd)
[ -f "$folder/$package/.complete" ] && exit 0

. /etc/os-release
apt_dir="$folder/.apt"
mkdir -p "$apt_dir/lists/partial" "$apt_dir/download"
printf 'deb-src http://deb.debian.org/debian %s main\n' "${VERSION_CODENAME:-bookworm}" >"$apt_dir/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null
  -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache" -o APT::Sandbox::User=root)
if ! ls "$apt_dir/lists/"*Sources* >/dev/null 2>&1; then
  apt-get "${apt_options[@]}" update -q >/dev/null
fi
rm -rf "${apt_dir:?}/download/"* "${folder:?}/$package"
(cd "$apt_dir/download" && apt-get "${apt_options[@]}" source --download-only -q "$package" >/dev/null)
orig=$(ls "$apt_dir/download/"*.orig.tar.* | head -n 1)
mkdir -p "$folder/$package"
tar -xf "$orig" -C "$folder/$package" --strip-components=1
touch "$folder/$package/.complete"
echo "fetch-source.sh: $package from $(basename "$orig") in $folder/$package"
