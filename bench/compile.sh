#!/usr/bin/env bash
# The whole compile of a large generated media project beside the floor of merely reading and
# decoding its source files, with the compile's peak memory.
#
#   bench/compile.sh             builds respak32 and the helper in $KV_BUILD_DIR (default build)
#                                when missing, then measures
#   KV_BENCH_MESHES=n            text meshes in the project (default 3000)
#   KV_BENCH_IMAGES=n            8-bit BMP pictures stored as pictures (default 3000)
#   KV_BENCH_SPRITES=n           8-bit BMP pictures stored as sprites (default 3000)
#   KV_BENCH_SOUNDS=n            PCM WAV files stored parsed (default 2000)
#   KV_BENCH_REPS=n              runs of each side; the best counts (default 3)
#
# Both sides run as their own process on the same files, which the first run of each has read
# into the page cache: the compile (respak32 on the project's script: read, decode, convert,
# pack, store, with the record and source listings off) and the floor (compile_floor: the same
# files read and decoded with the same readers, nothing converted or stored). The compile packs
# its records on worker threads, one less than the processors it may run on and at most 2 (none
# on one processor: it packs in place), while its own thread reads and converts the next
# sources; its processor time, which counts every thread, is printed beside the wall time. The
# floor runs on one thread. Run it pinned, e.g. taskset -c 2,3 bench/compile.sh (1 worker) or
# taskset -c 4-7 bench/compile.sh (2 workers).
set -euo pipefail
cd "$(dirname "$0")/.."
build="${KV_BUILD_DIR:-build}"
meshes="${KV_BENCH_MESHES:-3000}"
images="${KV_BENCH_IMAGES:-3000}"
sprites="${KV_BENCH_SPRITES:-3000}"
sounds="${KV_BENCH_SOUNDS:-2000}"
reps="${KV_BENCH_REPS:-3}"

if [ ! -x "$build/bin/respak32" ] || [ ! -x "$build/bin/compile_floor" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" -j "$(nproc)" --target respak32 compile_floor >/dev/null
fi
bin="$(cd "$build/bin" && pwd)"
export KV_STRING="$bin/kv_string.txt"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

# ---- the project --------------------------------------------------------------------------------
# Each kind in its own folder, with its manifest kind for the floor.
mkdir -p meshes img spr snd
"$bin/compile_floor" meshes meshes "$meshes"
"$bin/compile_floor" images img "$images"
"$bin/compile_floor" sprites spr "$sprites"
"$bin/compile_floor" sounds snd "$sounds"
: >manifest
for ((i = 0; i < meshes; ++i)); do printf 'x meshes/m%05d.x\n' "$i"; done >>manifest
for ((i = 0; i < images; ++i)); do printf 'b img/i%05d.bmp\n' "$i"; done >>manifest
for ((i = 0; i < sprites; ++i)); do printf 'b spr/p%05d.bmp\n' "$i"; done >>manifest
for ((i = 0; i < sounds; ++i)); do printf 'w snd/s%05d.wav\n' "$i"; done >>manifest
cat >big.rps <<EOF
create("BIG.NVD")
pack(1)
transp(0)
name("MAPMESH", 5, 1)
source("meshes\\\\m.x", 5, 0)
put3dx($meshes)
name("PIC", 5, 0)
source("img\\\\i.bmp", 5, 0)
putdib($images)
name("SPR", 5, 0)
source("spr\\\\p.bmp", 5, 0)
putspr($sprites)
name("SND", 5, 0)
source("snd\\\\s.wav", 5, 0)
putwav($sounds, 1)
close()
EOF
# The same without packing: the compile's own work without the packer's.
sed 's/^pack(1)$/pack(0)/' big.rps >plain.rps
sources=$(wc -l <manifest)
bytes=$(du -sbc meshes img spr snd | tail -1 | cut -f1)

# ---- the runs -----------------------------------------------------------------------------------
# Wall time and processor time, the best of the runs of each side; the machine may be shared, so
# the processor time is printed as well.
min() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a + 0 < b + 0) ? a : b }'; }
floor_wall="" floor_cpu="" compile_wall="" compile_cpu="" plain_wall="" plain_cpu="" peak=0
for ((r = 0; r < reps; ++r)); do
  read -r t c _ < <("$bin/compile_floor" exec "$bin/compile_floor" floor manifest)
  floor_wall=$(min "$t" "$floor_wall") floor_cpu=$(min "$c" "$floor_cpu")
  for script in big.rps plain.rps; do
    rm -f BIG.NVD BIG.NVX
    read -r t c kib < <("$bin/compile_floor" exec "$bin/respak32" "$script")
    if [ "$script" = big.rps ]; then
      compile_wall=$(min "$t" "$compile_wall") compile_cpu=$(min "$c" "$compile_cpu")
      [ "$kib" -gt "$peak" ] && peak=$kib
      database=$(($(stat -c %s BIG.NVD) + $(stat -c %s BIG.NVX)))
    else
      plain_wall=$(min "$t" "$plain_wall") plain_cpu=$(min "$c" "$plain_cpu")
    fi
  done
done

ratio() { awk -v c="$1" -v f="$2" 'BEGIN { printf "%.2fx", c / f }'; }
row() { printf '%-48s %8.3f s %8.3f s   %s  %s\n' "$1" "$2" "$3" "${4:-}" "${5:-}"; }
printf '== respak32: whole compile of a generated project\n'
printf 'sources: %d (%d meshes, %d pictures, %d sprites, %d sounds), %.1f MB; database: %.1f MB\n' \
  "$sources" "$meshes" "$images" "$sprites" "$sounds" \
  "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" "$(awk -v b="$database" 'BEGIN { print b / 1e6 }')"
printf '%-48s %10s %10s   %s\n' "" "wall" "processor" "ratio to the floor (wall, processor)"
row "floor: read and decode the sources" "$floor_wall" "$floor_cpu"
# The workers the compile packs on (PkAhead::Workers): one less than the processors, at most 2.
workers=$(($(nproc) - 1)); [ "$workers" -gt 2 ] && workers=2
if [ "$workers" -gt 0 ]; then packed_row="compile, packed on $workers worker thread(s) (pack(1))"
else packed_row="compile, packed inline (1 processor)"; fi
row "$packed_row" "$compile_wall" "$compile_cpu" \
  "$(ratio "$compile_wall" "$floor_wall")" "$(ratio "$compile_cpu" "$floor_cpu")"
row "compile, unpacked (pack(0))" "$plain_wall" "$plain_cpu" \
  "$(ratio "$plain_wall" "$floor_wall")" "$(ratio "$plain_cpu" "$floor_cpu")"
printf 'goal: the whole compile within 1.5x of the floor\n'
printf 'compile peak resident memory: %.1f MB\n' "$(awk -v k="$peak" 'BEGIN { print k / 1024 }')"
