#!/usr/bin/env bash
# flowrun against the peer solver (OpenFOAM's rhoCentralFoam, the kit in
# bench/peer/) on the same channel grids, alternating on the same core:
# microseconds per cell and time step of the peer as shipped, the peer with
# its malloc tuned, flowrun inviscid (euler, rmi = heat.cond = 0) and
# flowrun viscous in both physics (legacy, and "physics sound"), for one core
# and, when flowrun takes -j, for 2, 4 and 8 threads; the start-up times and
# the peak memory of both. Prints the table
# and the ratios (median of the repetitions, range in brackets), then
# flowrun's start-up on 1, 2, 4 and 8 cores (it uses the cores it is given
# whether or not its step takes -j), with the binary companion of the .dmsh
# that dualtrim writes, and on one core from the text alone. Second order too: flowrun's sound
# physics inviscid with "order 2" and ec on the channel, against the tuned
# peer's second order (PEER_RECONSTRUCT=vanLeer, PEER_MAXCO=0.2). Then, for
# the largest grid, the summary of every mode against the peer (one core)
# with each step's memory-traffic floor beside it, and each mode's speed-up
# on the most threads against one.
#
# The traffic floor of a step is the least memory traffic its records must
# see once a step (a cell 176 bytes: state and residual each written and
# read, 1/volume and wave scale read; a face 48 read; with the viscous step
# a dual point 240 bytes: its state read and written, its element fields and
# sums written and read, its sums stored; a dual element 129: its corners'
# ranks, its flags, its gradients and volume read; second order, per stage,
# the first-order bytes plus 240 a cell for its gradients and 80 a face for
# its two face states; the sound viscous step counts as the legacy one, a
# lower bound), divided by what one core streams (traffic_bench's copy).
#
# Usage: bench/peer_bench.sh [--quick] [--no-install] [--bin DIR] [--cpus LIST]
#                            [--reps N] [--keep DIR]
#   --quick       small grids and few steps (a minute; the test suite runs it)
#   --no-install  install nothing (the peer columns are skipped without it)
#   --bin DIR     take flowrun and the converters from DIR instead of building
#                 build/release
#   --cpus LIST   processors to pin to, comma-separated; the first runs the
#                 one-core columns, the first N the N-thread ones (default:
#                 the first 8 this process may run on)
#   --reps N      repetitions of every run (default 3, quick 1)
#   --keep DIR    work in DIR and keep it (default: a temporary directory)
#   --no-order2   leave the second-order runs out
#
# Grids: make_channel_grid.py 185 12 (about 10^5 cells) and 851 15 (about
# 10^6), the peer kit's channel (sides 1 and 2 at the ends, 3 around, all
# walls), with Sod's two states split at x = 0. Their dual meshes (seedout,
# tetgen -Q, tetimport, dualtrim) hold flat tetrahedra (TetGen's slivers of
# coplanar points that are not exactly coplanar in binary; dual_flat_check.py
# counts them), which would wreck the viscous step, so flowrun viscous runs
# on box lattices of the same sizes with spacing 1/16 (exact binary
# fractions, no slivers: 61 x 17 x 17 and 105 x 41 x 41 points).
#
# Needs python3, tetgen, and for the peer openfoam and time (installed here
# with apt-get on first use unless --no-install). Not a test; a full run
# takes about forty minutes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kit=$root/bench/peer

quick=0 install=1 bin="" cpus="" reps="" keep="" order2=1
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --no-order2) order2=0 ;;
    --no-install) install=0 ;;
    --bin) bin=$2; shift ;;
    --cpus) cpus=$2; shift ;;
    --reps) reps=$2; shift ;;
    --keep) keep=$2; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 2 ;;
  esac
  shift
done
[ -n "$reps" ] || reps=$([ $quick = 1 ] && echo 1 || echo 3)
[ -n "$cpus" ] || cpus=$(python3 -c "import os; print(','.join(map(str, sorted(os.sched_getaffinity(0))[:8])))")
IFS=, read -r -a cpu <<<"$cpus"

# --- what the benchmark needs -------------------------------------------
install_packages() {
  local packages=(openfoam time) missing=() p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -gt 0 ] || return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -q
  $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
}
if [ $install = 1 ]; then install_packages; fi
peer_ok=1
command -v rhoCentralFoam >/dev/null && [ -x /usr/bin/time ] || peer_ok=0

if [ -z "$bin" ]; then
  cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/release" -j "$(nproc)" --target flowrun boxgrid seedout tetimport dualtrim >/dev/null
  cmake --build "$root/build/release" -j "$(nproc)" --target traffic_bench >/dev/null 2>&1 || true
  bin=$root/build/release/bin
fi
bin=$(cd "$bin" && pwd)
threads=(1)
usage=$("$bin/flowrun" 2>&1 || true)  # its syntax line names the options it takes
if [[ $usage == *"-j"* ]]; then
  for n in 2 4 8; do [ "$n" -le ${#cpu[@]} ] && threads+=("$n"); done
fi
[ $quick = 1 ] && [ ${#threads[@]} -gt 2 ] && threads=("${threads[@]:0:2}")

if [ -n "$keep" ]; then work=$keep; mkdir -p "$work"; else
  work=$(mktemp -d "${TMPDIR:-/tmp}/peer-bench-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi

# --- cases --------------------------------------------------------------
# sod_sol GRID SOL SPLIT: the two states of Sod's tube by tetrahedron centroid.
sod_sol() {
  python3 - "$1" "$2" "$3" <<'EOF'
import sys
grid, sol, split = sys.argv[1], sys.argv[2], float(sys.argv[3])
def tokens(f):
    for line in f:
        yield from line.split()
with open(grid) as f, open(sol, 'w') as out:
    t = tokens(f)
    n, m, _ = int(next(t)), int(next(t)), next(t)
    xs = []
    for _ in range(n):
        xs.append(float(next(t))); next(t); next(t)
    out.write('%d\n1.4\n' % m)
    for _ in range(m):
        x = sum(xs[int(next(t)) - 1] for _ in range(4)) * 0.25
        out.write('1 0 0 0 1\n' if x < split else '0.125 0 0 0 0.1\n')
EOF
}

# dual STEM: STEM.dmsh from STEM.grid through the tool chain.
dual() {
  "$bin/seedout" "$1.grid" "$1.node" </dev/null >/dev/null || true
  tetgen -Q "$1.node" >/dev/null
  "$bin/tetimport" "$1.1.node" "$1.1.ele" "$1.raw.dmsh" </dev/null >/dev/null || true
  "$bin/dualtrim" "$1.grid" "$1.raw.dmsh" "$1.dmsh" </dev/null >/dev/null || true
  rm -f "$1.node" "$1.1.node" "$1.1.ele" "$1.1.face" "$1.raw.dmsh"
  [ -s "$1.dmsh" ] || { echo "no dual mesh for $1.grid" >&2; exit 1; }
}

# flowrun_ini STEM RMI HEAT NAME [OPTION]: a run of Sod's tube, every side a
# wall, with the option line given after the sides.
flowrun_ini() {
  printf '%s.grid 0 %s.dmsh 0 %s.sol %s %s %s.out - - - 1e9 - euler 0\n%s\n' \
    "$1" "$1" "$1" "$2" "$3" "$1" "${5:-}" >"$1.$4.ini"
}

# Channel points N M, then lattice points along x and across.
if [ $quick = 1 ]; then
  sizes=("31 4 17 5" "61 5 33 5")
  peer_steps=8 flow_steps=5
else
  sizes=("185 12 61 17" "851 15 105 41")
  peer_steps=40 flow_steps=12
fi

cells_of() { python3 -c "import sys; print(open(sys.argv[1]).read(200).split()[1])" "$1"; }
us() { python3 -c "print('%.3g' % ($1 * 1e6))"; }
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
# median [low-high] in microseconds
spread() { echo "$(us "$1") [$(us "$2")-$(us "$3")]"; }

# --- runs ---------------------------------------------------------------
# run_flowrun INI STEPS CPUS [ARGS]: "startup_s s_per_step peak_kb" of
# flowrun pinned to CPUS, stopped by SIGTERM when step STEPS + 1 begins. The
# step's time is flowrun's own (-p, its "step" phase, less the legacy step's
# "viscous tables", made once in the first step): the console reaches the
# pipe in blocks, so the lines' arrival times cannot time short steps.
run_flowrun() {
  python3 - "$bin/flowrun" "$1" "$2" "$3" "${@:4}" <<'EOF'
import resource, signal, subprocess, sys, time
flowrun, ini, steps, cpus, extra = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5:]
t0 = time.monotonic()
phases = open(ini + '.phases', 'w+')
p = subprocess.Popen(['taskset', '-c', cpus, flowrun, ini, '-p'] + extra, stdout=subprocess.PIPE,
                     stderr=phases)
tail, solving, starts, stopped = b'', None, [], False
while True:
    chunk = p.stdout.read1(65536)
    if not chunk:
        break
    now = time.monotonic()
    window = tail + chunk  # a word cut between two chunks is seen once
    new = window.count(b'Timestep ') - tail.count(b'Timestep ')
    if solving is None and b'Solving:\n' in window:
        solving = now - t0
    starts += [now] * new
    tail = window[-16:]
    if not stopped and (len(starts) > steps or now - t0 > 3600):
        p.send_signal(signal.SIGTERM)  # the step in hand is finished and saved
        stopped = True
p.wait()
if solving is None or len(starts) < steps + 1:
    sys.exit('flowrun %s failed (exit %d)' % (ini, p.returncode))
phases.seek(0)
lines = phases.readlines()
rows = [l.split() for l in lines if l.startswith('step ')]
if not rows:
    sys.exit('flowrun %s wrote no phase table' % ini)
calls, total = int(rows[0][1]), float(rows[0][2])
# the legacy step makes its tables once, in the first step: not a step's cost
tables = [l.split() for l in lines if l.startswith('viscous tables ')]
if tables:
    total -= float(tables[0][3])
per = total / calls
peak = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
print('%.3f %.6g %d' % (solving, per, peak))
EOF
}

# run_peer GRID TUNED [vanLeer]: "startup_s s_per_step peak_kb" of the peer
# on cpu[0], first order or (vanLeer) second.
run_peer() {
  local err=$work/peer.err line
  local order=()
  [ "${3:-}" = vanLeer ] && order=(PEER_RECONSTRUCT=vanLeer PEER_MAXCO=0.2)
  env "${order[@]}" PEER_CPU=${cpu[0]} PEER_MALLOC_TUNED=$2 "$kit/run_peer.sh" "$1" "$peer_steps" >/dev/null 2>"$err" ||
    { tail -n 5 "$err" >&2; exit 1; }
  line=$(grep '^peer-detail:' "$err")
  python3 - "$line" <<'EOF'
import sys
f = dict(kv.split('=') for kv in sys.argv[1].split()[1:])
print('%s %s %s' % (f['startup_s'], f['s_per_step'], f['peak_kb']))
EOF
}

# stats FILE COLUMN DIVISOR [FORMAT]: median and range of a column over the
# repetitions (FORMAT %.3g unless given).
stats() {
  python3 - "$1" "$2" "$3" "${4:-%.3g}" <<'EOF'
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
v = [float(r[int(sys.argv[2])]) / float(sys.argv[3]) for r in rows]
f = sys.argv[4]
print(' '.join(f % x for x in (statistics.median(v), min(v), max(v))))
EOF
}

cd "$work"
echo "peer_bench: work in $work, cpus ${cpus}, ${reps} repetition(s), flowrun threads ${threads[*]}"
[ $peer_ok = 1 ] || echo "peer columns skipped: openfoam (rhoCentralFoam) or /usr/bin/time is not installed"
table=() starts=()
for size in "${sizes[@]}"; do
  read -r n m ln lm <<<"$size"
  stem=c${n}x$m lat=l${ln}x$lm
  lx=$(python3 -c "print(($ln - 1) / 16)") lyz=$(python3 -c "print(($lm - 1) / 16)")
  python3 "$kit/make_channel_grid.py" "$n" "$m" "$stem.grid" --no-check >/dev/null
  sod_sol "$stem.grid" "$stem.sol" 0
  dual "$stem"
  "$bin/boxgrid" "$lat.grid" "$ln" "$lm" -box 0 "$lx" 0 "$lyz" 0 "$lyz" \
    -sol "$lat.sol" 1 0 1 0.125 0 0.1 1.4 "$(python3 -c "print($lx / 2)")" >/dev/null
  dual "$lat"
  cells=$(cells_of "$stem.grid") latcells=$(cells_of "$lat.grid")
  echo "grid $stem: $cells cells; dual mesh: $(python3 "$root/bench/dual_flat_check.py" "$stem.dmsh" || true)"
  echo "lattice $lat: $latcells cells; dual mesh: $(python3 "$root/bench/dual_flat_check.py" "$lat.dmsh" || true)"
  flowrun_ini "$stem" 0 0 inviscid
  flowrun_ini "$lat" 0.001 0.001 viscous
  flowrun_ini "$lat" 0.001 0.001 sound "physics sound"
  printf '%s.grid 0 %s.dmsh 0 %s.sol 0 0 %s.out - - - 1e9 - ec 0\nphysics sound\norder 2\n' \
    "$stem" "$stem" "$stem" "$stem" >"$stem.order2.ini"
  for t in "${threads[@]}"; do
    pin=$(IFS=,; echo "${cpu[*]:0:$t}")
    jargs=()
    [ ${#threads[@]} -gt 1 ] && jargs=(-j "$t")
    rm -f peer0.txt peer1.txt peer2.txt inv.txt visc.txt sound.txt o2.txt
    for rep in $(seq "$reps"); do
      if [ "$t" = 1 ] && [ $peer_ok = 1 ]; then
        run_peer "$stem.grid" 0 >>peer0.txt
      fi
      run_flowrun "$stem.inviscid.ini" "$flow_steps" "$pin" "${jargs[@]}" >>inv.txt
      if [ "$t" = 1 ] && [ $peer_ok = 1 ]; then
        run_peer "$stem.grid" 1 >>peer1.txt
      fi
      run_flowrun "$lat.viscous.ini" "$flow_steps" "$pin" "${jargs[@]}" >>visc.txt
      run_flowrun "$lat.sound.ini" "$flow_steps" "$pin" "${jargs[@]}" >>sound.txt
      if [ $order2 = 1 ]; then
        if [ "$t" = 1 ] && [ $peer_ok = 1 ]; then
          run_peer "$stem.grid" 1 vanLeer >>peer2.txt
        fi
        run_flowrun "$stem.order2.ini" "$flow_steps" "$pin" "${jargs[@]}" >>o2.txt
      fi
    done
    # What the summary takes: grid, mode, threads, then median, low and high
    # of the seconds per cell-step, the start-up and the peak MB.
    for f in inv visc sound o2; do
      [ -s $f.txt ] || continue
      div=$cells
      if [ $f = visc ] || [ $f = sound ]; then div=$latcells; fi
      echo "$cells $f $t $(stats $f.txt 1 "$div" %.6g) $(stats $f.txt 0 1 %.4g) $(stats $f.txt 2 1024 %.0f)" >>modes.txt
    done
    if [ "$t" = 1 ] && [ $peer_ok = 1 ]; then
      for f in peer1 peer2; do
        [ -s $f.txt ] || continue
        echo "$cells $f 1 $(stats $f.txt 1 "$cells" %.6g) $(stats $f.txt 0 1 %.4g) $(stats $f.txt 2 1024 %.0f)" >>modes.txt
      done
    fi
    read -r inv invlo invhi <<<"$(stats inv.txt 1 "$cells" )"
    read -r visc visclo vischi <<<"$(stats visc.txt 1 "$latcells")"
    read -r snd sndlo sndhi <<<"$(stats sound.txt 1 "$latcells")"
    read -r vpeak _ _ <<<"$(stats visc.txt 2 1024 %.0f)"
    read -r spk _ _ <<<"$(stats sound.txt 2 1024 %.0f)"
    read -r sstart _ _ <<<"$(stats sound.txt 0 1)"
    read -r fstart _ _ <<<"$(stats inv.txt 0 1)"
    read -r fpeak _ _ <<<"$(stats inv.txt 2 1024 %.0f)"
    if [ "$t" = 1 ] && [ $peer_ok = 1 ]; then
      read -r p0 p0lo p0hi <<<"$(stats peer0.txt 1 "$cells")"
      read -r p1 p1lo p1hi <<<"$(stats peer1.txt 1 "$cells")"
      read -r pstart _ _ <<<"$(stats peer0.txt 0 1)"
      read -r ppeak _ _ <<<"$(stats peer0.txt 2 1024 %.0f)"
      peer1=$p1
    fi
    peers="- | -"
    if [ "$t" = 1 ] && [ $peer_ok = 1 ]; then
      peers="$(spread "$p0" "$p0lo" "$p0hi") | $(spread "$p1" "$p1lo" "$p1hi")"
    fi
    row="| $cells | $t | $peers | $(spread "$inv" "$invlo" "$invhi") | $(spread "$visc" "$visclo" "$vischi")"
    row+=" | $(spread "$snd" "$sndlo" "$sndhi") | $(ratio "$snd" "$visc")"
    if [ $peer_ok = 1 ]; then
      row+=" | $(ratio "$inv" "$peer1") | $(ratio "$visc" "$peer1") | $(ratio "$snd" "$peer1")"
      row+=" | ${ppeak%.*} / ${fpeak%.*} / ${vpeak%.*} / ${spk%.*} MB"
      row+=" | $pstart / $fstart s ($(ratio "$fstart" "$pstart")) | $sstart s |"
    else
      row+=" | - | - | - | - / ${fpeak%.*} / ${vpeak%.*} / ${spk%.*} MB | - / $fstart s | $sstart s |"
    fi
    table+=("$row")
  done
  # The start-up takes every core it is given (whether or not the step takes
  # -j): its time on 1, 2, 4 and 8 cores, inviscid case, one step.
  row="| $cells"
  for c in 1 2 4 8; do
    [ "$c" -le ${#cpu[@]} ] || { row+=" | -"; continue; }
    [ $quick = 1 ] && [ "$c" -gt 2 ] && { row+=" | -"; continue; }
    rm -f start.txt
    for rep in $(seq "$reps"); do
      run_flowrun "$stem.inviscid.ini" 1 "$(IFS=,; echo "${cpu[*]:0:$c}")" >>start.txt
    done
    read -r s slo shi <<<"$(stats start.txt 0 1)"
    row+=" | $s [$slo-$shi]"
  done
  # The same on one core from the text: the .dmsh's binary companion (which
  # dualtrim writes and flowrun prefers) set aside.
  rm -f start.txt
  mv "$stem.dmsh.bin" "$stem.dmsh.bin.aside" 2>/dev/null || true
  for rep in $(seq "$reps"); do
    run_flowrun "$stem.inviscid.ini" 1 "${cpu[0]}" >>start.txt
  done
  mv "$stem.dmsh.bin.aside" "$stem.dmsh.bin" 2>/dev/null || true
  read -r s slo shi <<<"$(stats start.txt 0 1)"
  row+=" | $s [$slo-$shi]"
  [ $peer_ok = 1 ] && row+=" | $pstart |" || row+=" | - |"
  starts+=("$row")
  # The counts the traffic floor takes: cells, faces, dual points and
  # elements of the channel, then of the lattice.
  python3 - "$stem.grid" "$stem.dmsh" "$lat.grid" "$lat.dmsh" >>counts.txt <<'EOF'
import sys
def head(path, n):
    with open(path) as f:
        return [int(x) for x in f.read(200).split()[:n]]
_, c, b = head(sys.argv[1], 3)
dp, de = head(sys.argv[2], 2)
_, lc, lb = head(sys.argv[3], 3)
lp, le = head(sys.argv[4], 2)
print(c, (4 * c + b) // 2, dp, de, lc, (4 * lc + lb) // 2, lp, le)
EOF
done

echo
echo "us per (cell step), median [range] of $reps; ratios are flowrun / peer with malloc tuned (one core)"
echo "| cells | threads | peer as shipped | peer, malloc tuned | flowrun inviscid | flowrun viscous legacy (lattice) | flowrun viscous sound (lattice) | sound / legacy | inviscid / tuned peer | viscous legacy / tuned peer | viscous sound / tuned peer | peak memory peer / flowrun inviscid / viscous legacy / viscous sound | start-up peer / flowrun inviscid (ratio) | start-up flowrun sound |"
echo "|---|---|---|---|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${table[@]}"
echo
echo "flowrun start-up in s (to \"Solving:\") by the cores it is given (the .dmsh's binary companion read), and on one core from the text; median [range] of $reps; the peer's on one core"
echo "| cells | 1 core | 2 cores | 4 cores | 8 cores | 1 core, text | peer |"
echo "|---|---|---|---|---|---|---|"
printf '%s\n' "${starts[@]}"

# --- the summary: every mode against the peer, with its traffic floor ----
bandwidth=0
if [ -x "$bin/traffic_bench" ]; then
  bandwidth=$(taskset -c "${cpu[0]}" "$bin/traffic_bench" --benchmark_format=json 2>/dev/null |
    python3 -c "import json,sys; r=[b['bytes_per_second'] for b in json.load(sys.stdin)['benchmarks'] if b.get('run_type')=='iteration']; print(max(r) if r else 0)" || echo 0)
fi
python3 "$root/bench/peer_summary.py" modes.txt counts.txt "$bandwidth" "$peer_ok"
