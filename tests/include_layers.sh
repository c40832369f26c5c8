#!/usr/bin/env bash
# Fails when a folder of the program includes a header of a folder whose
# library its own library does not link: the link lines must say what the
# includes do, or a subsystem comes to lean on another unseen.
#   include_layers.sh <source folder> <layers table>
# The table has a line per library, as the top CMakeLists.txt's
# velotra_library writes it: name|folder,folder...|linked,linked...
set -euo pipefail
src=${1:?source folder}
table=${2:?layers table}

declare -A library_of links
while IFS='|' read -r name folders linked; do
  [ -n "$name" ] || continue
  IFS=, read -ra list <<<"$folders"
  for f in "${list[@]}"; do library_of[$f]=$name; done
  links[$name]=" $name ${linked//,/ } "
done <"$table"
[ "${#library_of[@]}" -gt 0 ] || { echo "no library in $table"; exit 1; }

bad=0
for folder in "${!library_of[@]}"; do
  own=${library_of[$folder]}
  for file in "$src/$folder"/*.h "$src/$folder"/*.cpp; do
    [ -e "$file" ] || continue
    while IFS= read -r header; do
      # Only the project's own headers, named from the source root.
      [[ $header == */* ]] || continue
      to=${library_of[${header%/*}]:-}
      if [ -z "$to" ]; then
        echo "$folder/${file##*/} includes $header, of a folder no library of the program holds"
        bad=1
      elif [[ ${links[$own]} != *" $to "* ]]; then
        echo "$folder/${file##*/} includes $header, but $own does not link $to"
        bad=1
      fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
  done
done
[ "$bad" = 0 ] && echo "every include is of a linked library (${#library_of[@]} folders)"
exit "$bad"
