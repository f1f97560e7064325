#!/usr/bin/env bash
# Opens the exported Word documents in LibreOffice: the meeting and a document of hostile text
# must be sound zip and XML, convert to PDF with their text in it, and the meeting's first page
# is rendered to a PNG for a person to look at.
# usage: check-in-libreoffice.sh BUILD_DIR SAMPLES_EXE OUT_DIR
# Exits 77 (ctest: skipped) when LibreOffice or pdftoppm is not installed; CI does not install
# them (hundreds of megabytes). To run it: apt-get install -y libreoffice-writer-nogui poppler-utils
set -euo pipefail
build=$1 samples=$2 out=$3

for tool in libreoffice pdftoppm pdftotext; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (apt-get install -y libreoffice-writer-nogui poppler-utils)"
    exit 77
  fi
done

rm -rf "$out"
mkdir -p "$out"
"$build/wine-exec.sh" "$samples" "Z:$out"

# Every part of each package must be a well-formed XML document.
python3 - "$out" <<'PY'
import sys, zipfile, xml.dom.minidom
for name in ("meeting.docx", "hostile.docx"):
    with zipfile.ZipFile(f"{sys.argv[1]}/{name}") as docx:
        bad = docx.testzip()
        if bad:
            sys.exit(f"{name}: {bad} is damaged")
        for part in docx.namelist():
            try:
                xml.dom.minidom.parseString(docx.read(part))
            except Exception as error:
                sys.exit(f"{name}: {part} is not well-formed XML: {error}")
PY

# A profile of its own, so that a LibreOffice the user has open is neither used nor disturbed.
libreoffice --headless --norestore "-env:UserInstallation=file://$out/profile" \
  --convert-to pdf --outdir "$out" "$out/meeting.docx" "$out/hostile.docx" >"$out/libreoffice.log" 2>&1 || {
  cat "$out/libreoffice.log"
  exit 1
}

expect_text() {
  local pdf=$1
  shift
  local text
  text=$(pdftotext -layout "$out/$pdf" -)
  for wanted in "$@"; do
    if ! grep -qF -- "$wanted" <<<"$text"; then
      echo "$pdf lacks: $wanted"
      exit 1
    fi
  done
}
expect_text meeting.pdf "Планёрка <отдел> & «бюджет»" "Дата: 04.01.2027 10:15" "Длительность: 00:01:16" \
  "Анна Петрова:" "Борис <Б.> & Co:" "Голос не определён:" "00:00:21,000" "<Q3> & \"прочее\""
expect_text hostile.pdf "Враждебный <текст> & «кавычки»" "Анна & <Ко>:" "]]> --> <v Кто>"

pdftoppm -r 70 -png -f 1 -l 1 "$out/meeting.pdf" "$out/meeting-page"
pdftoppm -r 70 -png -f 1 -l 1 "$out/hostile.pdf" "$out/hostile-page"
echo "LibreOffice opened both documents; first pages: $out/meeting-page-1.png $out/hostile-page-1.png"
