#!/usr/bin/env bash
# Makes the voice detector's sound fixtures with espeak-ng and sox into FOLDER:
#   call.wav    a two-person call of MINUTES minutes (default 10) as Purrnote records it: 24 kHz
#               16-bit stereo, the microphone (left) with quiet room noise (about -50 dBFS) all
#               the time and one voice's turns, the PC sound (right) with the other voice's turns
#               and digital silence between them; call.txt lists the turns (channel start end)
#   noise.wav   60 s of room noise alone, 24 kHz mono
#   speech.f32, noise.f32, silence.f32   short 16 kHz mono float pieces for the conversion check
# Repeatable: the same folder contents every run. Idempotent: an existing complete set is kept.
set -euo pipefail
out=$1
minutes=${2:-10}
stamp="$out/.complete-$minutes"
[ -f "$stamp" ] && exit 0
mkdir -p "$out"
work=$(mktemp -d "$out/.make-XXXXXX")
trap 'rm -rf "$work"' EXIT

sentences=(
  "Доброе утро, коллеги. Давайте начнём с короткого обзора того, что мы успели сделать за неделю."
  "Да, конечно. Мы закончили перенос базы данных и проверили резервные копии на тестовом стенде."
  "Отлично. А что с отчётом для заказчика? Он просил прислать черновик до пятницы."
  "Черновик почти готов, осталось добавить графики нагрузки и раздел о рисках."
  "Хорошо, тогда я посмотрю его завтра утром и пришлю замечания."
  "Ещё один вопрос: кто будет дежурить на выходных, если сервер опять перезагрузится ночью?"
  "Я могу взять субботу, а воскресенье, наверное, возьмёт Павел, он уже соглашался."
  "Договорились. Запиши, пожалуйста, это в общий календарь, чтобы никто не забыл."
  "Записал. Теперь про бюджет: нам нужно ещё два ноутбука для новых сотрудников."
  "Это можно, но согласуй сумму с бухгалтерией, там в этом месяце строгий лимит."
  "Понял. И последнее: встреча с поставщиком переносится на следующий вторник."
  "Тогда на этом всё. Спасибо всем, увидимся в четверг на общем созвоне."
)
voices=(ru+m3 ru+f3)
rate=24000

silence() { sox -R -n -r $rate -c 1 -b 16 "$2" trim 0 "$1"; }

# Turns alternate between the two sides with a pause of 0.6 to 1.4 s between them.
left=() right=() t=0 i=0
: >"$work/call.txt"
while awk -v t="$t" -v m="$minutes" 'BEGIN { exit !(t < m * 60) }'; do
  side=$((i % 2))
  text=${sentences[$((i % ${#sentences[@]}))]}
  espeak-ng -v "${voices[$side]}" -s $((150 + (i * 7) % 30)) -w "$work/raw.wav" "$text"
  sox -R "$work/raw.wav" -r $rate -c 1 -b 16 "$work/turn-$i.wav" vol 0.7
  length=$(soxi -D "$work/turn-$i.wav")
  silence "$length" "$work/quiet-$i.wav"
  pause=$(awk -v i="$i" 'BEGIN { printf "%.3f", 0.6 + (i * 37 % 9) / 10 }')
  silence "$pause" "$work/pause-$i.wav"
  if [ $side -eq 0 ]; then
    left+=("$work/turn-$i.wav") right+=("$work/quiet-$i.wav")
  else
    left+=("$work/quiet-$i.wav") right+=("$work/turn-$i.wav")
  fi
  left+=("$work/pause-$i.wav") right+=("$work/pause-$i.wav")
  awk -v s="$side" -v t="$t" -v l="$length" 'BEGIN { printf "%d %.3f %.3f\n", s, t, t + l }' >>"$work/call.txt"
  t=$(awk -v t="$t" -v l="$length" -v p="$pause" 'BEGIN { printf "%.3f", t + l + p }')
  i=$((i + 1))
done
total=$((minutes * 60))
sox -R "${left[@]}" "$work/left.wav" trim 0 "$total"
sox -R "${right[@]}" "$work/right.wav" trim 0 "$total"
sox -R -n -r $rate -c 1 -b 16 "$work/room.wav" synth "$total" pinknoise vol 0.0032
sox -R -m -v 1 "$work/left.wav" -v 1 "$work/room.wav" "$work/microphone.wav"
sox -R -M "$work/microphone.wav" "$work/right.wav" -b 16 "$work/call.wav"

sox -R -n -r $rate -c 1 -b 16 "$work/noise.wav" synth 60 pinknoise vol 0.0032

# Short pieces for the conversion check: speech, louder noise, digital silence.
espeak-ng -v ru+m3 -w "$work/raw.wav" "${sentences[0]} ${sentences[1]}"
sox -R "$work/raw.wav" -r 16000 -c 1 -t f32 "$work/speech.f32" vol 0.7
sox -R -n -r 16000 -c 1 -t f32 "$work/noise.f32" synth 10 pinknoise vol 0.03
sox -R -n -r 16000 -c 1 -t f32 "$work/silence.f32" trim 0 5

mv "$work/call.wav" "$work/call.txt" "$work/noise.wav" "$work/speech.f32" "$work/noise.f32" \
  "$work/silence.f32" "$out/"
touch "$stamp"
