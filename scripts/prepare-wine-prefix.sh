#!/usr/bin/env bash
# Prepares a private Wine prefix once: Windows 10, Segoe UI mapped to DejaVu Sans,
# 96 DPI, a Russian UTF-8 locale and, for tests, the null graphics driver.
# Usage: prepare-wine-prefix.sh PREFIX LOCALES_DIR null|x11
set -euo pipefail
prefix=$1 locales=$2 driver=$3
stamp="$prefix/.purrnote-ready"
[ -f "$stamp" ] && exit 0

if [ ! -f "$locales/ru_RU.UTF-8/LC_CTYPE" ]; then
  mkdir -p "$locales"
  localedef -i ru_RU -f UTF-8 "$locales/ru_RU.UTF-8" 2>/dev/null || [ -f "$locales/ru_RU.UTF-8/LC_CTYPE" ]
fi

rm -rf "$prefix"
mkdir -p "$prefix"
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wineboot -i >/dev/null 2>&1
wine winecfg -v win10 >/dev/null 2>&1

reg="$prefix/purrnote-setup.reg"
{
  echo 'REGEDIT4'
  echo
  echo '[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]'
  echo '"Segoe UI"="DejaVu Sans"'
  echo
  echo '[HKEY_CURRENT_USER\Control Panel\Desktop]'
  echo '"LogPixels"=dword:00000060'
  # A crashing process ends at once with its exception code, as on Windows with the error box
  # switched off; Wine's own debugger would otherwise attach and hang the test.
  echo
  echo '[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]'
  echo '"Debugger"=""'
  if [ "$driver" = null ]; then
    echo
    echo '[HKEY_CURRENT_USER\Software\Wine\Drivers]'
    echo '"Graphics"="null"'
  fi
} >"$reg"
wine regedit /S "$reg" >/dev/null 2>&1
wineserver -w
touch "$stamp"
