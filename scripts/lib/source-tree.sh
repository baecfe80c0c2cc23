# SPDX-License-Identifier: MIT
# Shell helper for the scripts that make a Debian source package (package, build-in-chroot).

# copy_source_tree DEST: copies the sources of the checkout (the current folder) into DEST,
# for dpkg-buildpackage or dpkg-source to build from, so the checkout gets no build files. The
# copy holds what git tracks plus the files not yet added that git does not ignore, so a
# change not yet committed is built too; outside a git checkout it is the tree less the build
# folders.
copy_source_tree() {
  local dest=$1
  mkdir -p "$dest"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      while IFS= read -r -d '' file; do if [[ -e "$file" ]]; then printf '%s\0' "$file"; fi; done |
      tar --null -T - -cf - | tar -xf - -C "$dest"
  else
    tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$dest"
  fi
}
