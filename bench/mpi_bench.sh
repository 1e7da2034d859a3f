#!/usr/bin/env bash
# flowrun under mpirun on a box lattice channel of about 10^6 cells (105 x 41
# x 41 points, spacing 1/16: no flat dual tetrahedra), with the viscous step
# (rmi = heat.cond = 0.001, as the peer benchmark's) and without it (inviscid, rmi = heat.cond = 0):
# seconds per step, microseconds per cell and step, speed-up and parallel
# efficiency against one process under mpirun, and the peak memory (VmHWM)
# of the first process and the largest of the others; then the plain
# one-process flowrun (no mpirun) as the reference. Each process runs one
# thread (-j 1) bound to its own core of the list; the process counts are run
# in turn, repeated, and the median step time (range in brackets) is shown.
# The first process's start-up (read, couple, partition, send) is shown too.
#
# Usage: bench/mpi_bench.sh [--quick] [--bin DIR] [--cpus LIST] [--counts LIST]
#                           [--reps N] [--steps N] [--keep DIR]
#   --quick       a small lattice, 1 and 2 processes, one repetition (the
#                 test suite runs it)
#   --bin DIR     flowrun and the converters from DIR (default: build/release,
#                 built here)
#   --cpus LIST   cores to bind to, comma-separated (default: the first 14
#                 this process may run on)
#   --counts LIST process counts (default 1,2,4,8 and 14 when there are 14 cores)
#   --reps N      repetitions (default 3; quick 1)
#   --steps N     steps timed per run (default 6; quick 2)
#   --keep DIR    work in DIR and keep it (default: a temporary directory)
#
# Needs mpirun (openmpi-bin), python3 and tetgen. Not a test; the full run
# takes about fifteen minutes, most of it TetGen's dual mesh and the runs of
# one process.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0 bin="" cpus="" counts="" reps="" steps="" keep=""
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --bin) bin=$2; shift ;;
    --cpus) cpus=$2; shift ;;
    --counts) counts=$2; shift ;;
    --reps) reps=$2; shift ;;
    --steps) steps=$2; shift ;;
    --keep) keep=$2; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 2 ;;
  esac
  shift
done
[ -n "$reps" ] || reps=$([ $quick = 1 ] && echo 1 || echo 3)
[ -n "$steps" ] || steps=$([ $quick = 1 ] && echo 2 || echo 6)
[ -n "$cpus" ] || cpus=$(python3 -c "import os; print(','.join(map(str, sorted(os.sched_getaffinity(0))[:14])))")
ncpu=$(echo "$cpus" | tr ',' '\n' | wc -l)
if [ -z "$counts" ]; then
  if [ $quick = 1 ]; then counts=1,2
  elif [ "$ncpu" -ge 14 ]; then counts=1,2,4,8,14
  else counts=1,2,4,8
  fi
fi
if [ -z "$bin" ]; then
  cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build/release" -j "$(nproc)" --target flowrun boxgrid seedout tetimport dualtrim >/dev/null
  bin=$root/build/release/bin
fi
bin=$(cd "$bin" && pwd)
if [ -n "$keep" ]; then work=$keep; mkdir -p "$work"; else work=$(mktemp -d); trap 'rm -rf "$work"' EXIT; fi
cd "$work"
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

# The lattice and its dual mesh through the tool chain.
. "$root/bench/chanmesh.sh"
if [ $quick = 1 ]; then chan_mesh "$bin" 33 5; else chan_mesh "$bin" 105 41; fi
for kind in viscous inviscid; do
  coef=$([ $kind = viscous ] && echo 0.001 || echo 0)
  printf 'chan.grid 0 chan.dmsh 0 chan.sol %s %s chan.out - - - 1e9 - euler 0\n' "$coef" "$coef" >"$kind.ini"
done

PYTHONPATH="$root/bench" python3 - "$bin/flowrun" "$cpus" "$counts" "$reps" "$steps" <<'EOF'
import os, signal, statistics, subprocess, sys, time
from mpiranks import ranks_of, hwm
flowrun, cpus, counts, reps, steps = sys.argv[1], sys.argv[2].split(','), \
    [int(c) for c in sys.argv[3].split(',')], int(sys.argv[4]), int(sys.argv[5])
cells = int(open('chan.grid').read(200).split()[1])

# One run: (start-up s, s per step, first process's peak kB, others' peak kB).
# The step's time is flowrun's own (-p, its "step" phase on the first
# process): the console reaches the pipe in blocks, so the lines' arrival
# times cannot time short steps. The stop goes to the first flowrun process,
# which agrees it with the others and saves (mpirun itself would end them at
# once, without the phase table).
def run(ini, np):
    if np:
        cmd = ['mpirun', '--oversubscribe', '-np', str(np), '--bind-to', 'core', '--cpu-set',
               ','.join(cpus[:np]), flowrun, ini, '-j', '1', '-p']
    else:
        cmd = ['taskset', '-c', cpus[0], flowrun, ini, '-j', '1', '-p']
    t0 = time.monotonic()
    phases = open(ini + '.phases', 'w+')
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=phases)
    tail, solving, starts, peaks = b'', None, [], {}
    while True:
        chunk = p.stdout.read1(65536)
        if not chunk:
            break
        now = time.monotonic()
        window = tail + chunk
        new = window.count(b'Timestep ') - tail.count(b'Timestep ')
        if solving is None and b'Solving:\n' in window:
            solving = now - t0
        starts += [now] * new
        tail = window[-16:]
        if len(starts) > steps:
            ranks = ranks_of(p.pid) if np else {0: p.pid}
            peaks = {r: hwm(pid) for r, pid in ranks.items()}
            if 0 in ranks:
                os.kill(ranks[0], signal.SIGTERM)
            else:
                p.send_signal(signal.SIGTERM)
            break
    try:
        p.communicate(timeout=120)  # the save's lines, to the end
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
    phases.seek(0)
    rows = [l.split() for l in phases if l.startswith('step ')]
    if solving is None or len(starts) < steps + 1 or not rows:
        sys.exit('flowrun %s on %d processes failed' % (ini, np))
    per = float(rows[0][2]) / int(rows[0][1])
    others = max([v for r, v in peaks.items() if r != 0] or [0])
    return solving, per, peaks.get(0, 0), others

print('flowrun under mpirun: %d cells, %d steps timed, %d repetitions, cores %s'
      % (cells, steps, reps, ','.join(cpus)))
for kind in ('viscous', 'inviscid'):
    ini = kind + '.ini'
    results = {np: [] for np in [0] + counts}
    for _ in range(reps):
        for np in [0] + counts:  # in turn, so that the machine's drift hits them alike
            results[np].append(run(ini, np))
    base = statistics.median(r[1] for r in results[counts[0]])
    print('\n%s (legacy physics, euler, -j 1 per process):' % kind)
    print('%-10s %10s %22s %10s %8s %8s %12s %12s' % ('processes', 'start-up s', 's per step [range]',
          'us/cell', 'speed-up', 'effic.', 'rank0 MB', 'others MB'))
    for np in [0] + counts:
        rs = results[np]
        per = statistics.median(r[1] for r in rs)
        lo, hi = min(r[1] for r in rs), max(r[1] for r in rs)
        start = statistics.median(r[0] for r in rs)
        name = 'plain' if np == 0 else str(np)
        n = 1 if np == 0 else np
        speed = base / per
        print('%-10s %10.2f %10.4f [%.4f-%.4f] %10.3f %8.2f %8.2f %12.0f %12.0f' % (
            name, start, per, lo, hi, per * 1e6 / cells, speed, speed / (n * 1.0 / counts[0]),
            max(r[2] for r in rs) / 1024, max(r[3] for r in rs) / 1024))
EOF
