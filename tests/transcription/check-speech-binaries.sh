#!/usr/bin/env bash
# Checks the built program and the speech engine it carries: the program's own code runs on any
# x86-64 processor (no AVX register) and imports nothing of the engine, so Windows never looks
# for the engine on a search path; the engine's DLLs are inside it exactly as the build packed
# them (compressed bytes, length and SHA-256); among them, only ggml's CPU variants use AVX
# registers, only ggml-vulkan.dll imports the Vulkan loader, and every DLL carries its own C++
# runtime.
# Usage: check-speech-binaries.sh PROGRAM_FOLDER PACKED_ENGINE_FOLDER
set -euo pipefail
folder=$1
packed=$2
objdump=x86_64-w64-mingw32-objdump
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
imports() { "$objdump" -p "$1" | sed -n 's/^\s*DLL Name: //p'; }
wide() { "$objdump" -d --no-show-raw-insn "$1" | grep -cE "%$2mm[0-9]" || true; }

exe=$folder/Purrnote.exe
[ -f "$exe" ] || { echo "FAIL: no Purrnote.exe in $folder"; exit 1; }
[ -f "$packed/embedded_engine_table.h" ] || { echo "FAIL: no packed engine in $packed"; exit 1; }

# The program itself.
for dll in $(imports "$exe"); do
  case "${dll,,}" in
    vulkan-1.dll) fail "Purrnote.exe imports vulkan-1.dll: the program would not start without a Vulkan loader" ;;
    libstdc++*|libgcc*|libwinpthread*|zlib*) fail "Purrnote.exe needs $dll beside it" ;;
    libwhisper*|libparakeet*|ggml*) fail "Purrnote.exe imports $dll: Windows would search for it" ;;
  esac
done
count=$(wide "$exe" '[yz]')
((count == 0)) || fail "Purrnote.exe has $count instructions on ymm/zmm registers"

# Each packed DLL: in the program byte for byte, unpacking to the file the build checked, whose
# length and digest the program compares before loading it.
engine=$packed/files
table=$packed/embedded_engine_table.h
carried=()
for file in "$engine"/*.dll; do
  name=$(basename "$file")
  carried+=("$name")
  python3 -c 'import sys; sys.exit(open(sys.argv[2], "rb").read() not in open(sys.argv[1], "rb").read())' \
    "$exe" "$file.gz" || fail "$name.gz is not inside Purrnote.exe"
  cmp -s <(gzip -dc "$file.gz") "$file" || fail "$name.gz does not unpack to $name"
  line=$(grep -F "{L\"$name\"," "$table" || true)
  digest=$(sed -n 's/.*{\(0x.*\)}}.*/\1/p' <<<"$line" | tr -d ' ,' | sed 's/0x//g')
  [ "$digest" = "$(sha256sum "$file" | cut -d' ' -f1)" ] || fail "the digest of $name in the program is not its own"
  [[ "$line" == *" $(stat -c %s "$file")ull,"* ]] || fail "the length of $name in the program is not its own"
done
echo "carried: ${carried[*]}"
for name in libwhisper.dll libparakeet.dll ggml.dll ggml-base.dll ggml-cpu-x64.dll ggml-cpu-skylakex.dll; do
  [ -f "$engine/$name" ] || fail "Purrnote.exe does not carry $name"
done
[ "$(grep -c '^    {L"' "$table")" = "${#carried[@]}" ] || fail "the program lists other files than it carries"

# What the program loads first, found by following the two speech libraries' imports among the
# carried files.
declare -A seen=()
queue=(libwhisper.dll libparakeet.dll)
while ((${#queue[@]})); do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  [ -n "${seen[$file]:-}" ] && continue
  seen[$file]=1
  for dll in $(imports "$engine/$file"); do
    case "${dll,,}" in
      vulkan-1.dll) fail "$file imports vulkan-1.dll: the program would not start without a Vulkan loader" ;;
    esac
    [ -f "$engine/$dll" ] && queue+=("$dll")
  done
done
started=("${!seen[@]}")
echo "loaded first: ${started[*]}"
[ -n "${seen[ggml.dll]:-}" ] || fail "libwhisper.dll does not load ggml.dll: the speech engine is not in use"

# AVX and AVX-512 code only in the CPU variants, which are loaded after checking the processor.
for file in "${started[@]}" ggml-vulkan.dll; do
  [ -f "$engine/$file" ] || continue
  count=$(wide "$engine/$file" '[yz]')
  ((count == 0)) || fail "$file has $count instructions on ymm/zmm registers"
done
# The check itself sees such instructions where they belong.
count=$(wide "$engine/ggml-cpu-skylakex.dll" z)
((count > 0)) || fail "ggml-cpu-skylakex.dll shows no zmm instruction: the disassembly check is blind"

# The Vulkan backend, when built, imports the loader itself; every DLL runs on its own runtime.
if [ -f "$engine/ggml-vulkan.dll" ]; then
  imports "$engine/ggml-vulkan.dll" | grep -qix vulkan-1.dll || fail "ggml-vulkan.dll does not import vulkan-1.dll"
fi
for dll in "$engine"/*.dll; do
  if imports "$dll" | grep -qiE '^(libstdc\+\+|libgcc|libwinpthread)'; then fail "$(basename "$dll") needs the mingw runtime"; fi
done

if ((failures)); then
  echo "$failures failed"
  exit 1
fi
echo "speech binaries: all checks passed"
