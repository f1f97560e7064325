#!/usr/bin/env bash
# Checks the built program's folder: the program and the speech DLLs it imports run on any
# x86-64 processor (no AVX register outside ggml's CPU variants) and start without a Vulkan
# loader (only ggml-vulkan.dll imports vulkan-1.dll); every DLL carries its own C++ runtime.
# Usage: check-speech-binaries.sh FOLDER
set -euo pipefail
folder=$1
objdump=x86_64-w64-mingw32-objdump
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
imports() { "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }

[ -f "$folder/Purrnote.exe" ] || { echo "FAIL: no Purrnote.exe in $folder"; exit 1; }
# The program and what it loads at start, found by following its imports within the folder.
declare -A seen=()
queue=(Purrnote.exe)
while ((${#queue[@]})); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  [ -n "${seen[$file]:-}" ] && continue
  seen[$file]=1
  for dll in $(imports "$folder/$file"); do
    case "${dll,,}" in
      vulkan-1.dll) fail "$file imports vulkan-1.dll: the program would not start without a Vulkan loader" ;;
      libstdc++*|libgcc*|libwinpthread*) fail "$file needs $dll beside it" ;;
    esac
    [ -f "$folder/$dll" ] && queue+=("$dll")
  done
done
started=("${!seen[@]}")
echo "loaded at start: ${started[*]}"
[ -n "${seen[ggml.dll]:-}" ] || fail "Purrnote.exe does not load ggml.dll: the speech engine is not in use"

# AVX and AVX-512 code only in the CPU variants, which ggml loads after checking the processor.
for file in "${started[@]}" ggml-vulkan.dll; do
  count=$("$objdump" -d --no-show-raw-insn "$folder/$file" | grep -cE '%[yz]mm[0-9]' || true)
  ((count == 0)) || fail "$file has $count instructions on ymm/zmm registers"
done
# The check itself sees such instructions where they belong.
count=$("$objdump" -d --no-show-raw-insn "$folder/ggml-cpu-skylakex.dll" | grep -cE '%zmm[0-9]' || true)
((count > 0)) || fail "ggml-cpu-skylakex.dll shows no zmm instruction: the disassembly check is blind"

# The Vulkan backend is there, imports the loader itself, and runs on its own runtime.
imports "$folder/ggml-vulkan.dll" | grep -qix vulkan-1.dll || fail "ggml-vulkan.dll does not import vulkan-1.dll"
for dll in "$folder"/ggml-*.dll; do
  if imports "$dll" | grep -qiE '^(libstdc\+\+|libgcc|libwinpthread)'; then fail "$(basename "$dll") needs the mingw runtime"; fi
done

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "speech binaries: all checks passed"
