#!/usr/bin/env bash
# flowrun under mpirun from part files against the parts sent by the first
# process, on a box lattice channel (10^6 cells by default: 105 x 41 x 41
# points, spacing 1/16): per process count the split ("flowrun ini -split
# N": seconds and peak memory), then side by side in turn the start-up and
# the step of both ways: the start-up in seconds (the first process's
# phases of -p: "start-up" and, where it sends the parts, "partition" and
# "parts"), seconds per step (median [range]), speed-up and efficiency
# against one process, and the peak memory (VmHWM) of every process: the
# first, the largest, the mean and the largest over the mean; then the
# machine's load (the one-minute load average as each run started: median),
# the halo (its cells over the own cells, all parts) and the first process's
# share of the step in halo exchanges (its waits for the slower parts
# included). The plain one-process flowrun is the reference of the
# start-up. Each process runs one thread (-j 1; N with --threads N) bound
# to its own cores; the split takes the threads of the cores listed. The physics alternate within
# every repetition (and the ways within every physics), so that the
# machine's drift hits all alike.
#
# Usage: bench/mpi_parts_bench.sh [--quick] [--bin DIR] [--cpus LIST] [--counts LIST]
#                                 [--reps N] [--steps N] [--points "NX NY"]
#                                 [--physics LIST] [--ways LIST] [--threads N]
#                                 [--keep DIR]
#   --quick        a small lattice, 1 and 2 processes, one repetition (the
#                  test suite runs it)
#   --bin DIR      flowrun and the converters from DIR (default:
#                  build/release, built here)
#   --cpus LIST    cores to bind to, comma-separated (default: the first 14
#                  this process may run on)
#   --counts LIST  process counts (default 1,2,4,8 and 14 when there are 14 cores)
#   --reps N       repetitions (default 3; quick 1)
#   --steps N      steps timed per run (default 6; quick 2)
#   --points "NX NY"  lattice points in x and in y and z (default "105 41";
#                  "233 61" gives 5,011,200 cells, spacing 1/16 again)
#   --physics LIST legacy (viscous), inviscid (legacy, no viscosity), sound
#                  (default legacy,sound; quick legacy)
#   --ways LIST    sent (the first process sends the parts), files (part
#                  files; default both; files alone where the whole run on
#                  the first process would not fit the machine)
#   --threads N    N threads in each process (-j N), bound to N cores each
#                  (the first cores of the machine in order, whatever
#                  --cpus says; default 1); process counts beyond the
#                  cores' share are left out
#   --keep DIR     work in DIR and keep it (default: a temporary directory)
#
# Needs mpirun (openmpi-bin), python3 and tetgen. Not a test; at 10^6 cells
# the default run takes some twenty minutes, most of it the runs of one
# process and the splits.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
quick=0 bin="" cpus="" counts="" reps="" steps="" keep="" points="" physics="" ways=sent,files
threads=1
while [ $# -gt 0 ]; do
  case $1 in
    --quick) quick=1 ;;
    --bin) bin=$2; shift ;;
    --cpus) cpus=$2; shift ;;
    --counts) counts=$2; shift ;;
    --reps) reps=$2; shift ;;
    --steps) steps=$2; shift ;;
    --points) points=$2; shift ;;
    --physics) physics=$2; shift ;;
    --ways) ways=$2; shift ;;
    --threads) threads=$2; shift ;;
    --keep) keep=$2; shift ;;
    *) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 2 ;;
  esac
  shift
done
[ -n "$reps" ] || reps=$([ $quick = 1 ] && echo 1 || echo 3)
[ -n "$steps" ] || steps=$([ $quick = 1 ] && echo 2 || echo 6)
[ -n "$physics" ] || physics=$([ $quick = 1 ] && echo legacy || echo legacy,sound)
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
if [ -z "$points" ]; then points=$([ $quick = 1 ] && echo "33 5" || echo "105 41"); fi
. "$root/bench/chanmesh.sh"
chan_mesh "$bin" $points
for kind in $(echo "$physics" | tr ',' ' '); do
  case $kind in
    legacy) line="0.001 0.001 chan.out - - - 1e9 - euler 0" ;;
    inviscid) line="0 0 chan.out - - - 1e9 - euler 0" ;;
    sound) line="0.001 0.001 chan.out - - - 1e9 - euler 0
physics sound" ;;
    *) echo "unknown physics $kind" >&2; exit 2 ;;
  esac
  printf 'chan.grid 0 chan.dmsh 0 chan.sol %s\n' "$line" >"$kind.ini"
done

PYTHONPATH="$root/bench" python3 - "$bin/flowrun" "$cpus" "$counts" "$reps" "$steps" "$physics" "$ways" \
  "$threads" <<'EOF'
import os, shutil, signal, statistics, subprocess, sys, time
from mpiranks import ranks_of, hwm
flowrun, cpus, counts, reps, steps = sys.argv[1], sys.argv[2].split(','), \
    [int(c) for c in sys.argv[3].split(',')], int(sys.argv[4]), int(sys.argv[5])
kinds, ways, threads = sys.argv[6].split(','), sys.argv[7].split(','), int(sys.argv[8])
counts = [c for c in counts if c * threads <= len(cpus)]
cells = int(open('chan.grid').read(200).split()[1])

def phase(rows, name):
    return sum(float(r[2]) for r in rows if r[0] == name)

# One run: (start-up s, s per step, peak kB by rank, load, halo share,
# exchange share). The start-up is the first process's phases; the step its
# "step" phase (-p); the stop goes to the first flowrun process, which
# agrees it with the others and saves.
def run(ini, np):
    if np:
        # (several cores a process take the first ones in order: Open MPI
        # refuses a core list beside them)
        place = ['--cpu-set', ','.join(cpus[:np])] if threads == 1 else \
            ['--map-by', 'slot:PE=%d' % threads]
        cmd = ['mpirun', '--oversubscribe', '-np', str(np), '--bind-to', 'core'] + place + \
            [flowrun, ini, '-j', str(threads), '-p']
    else:
        cmd = ['taskset', '-c', ','.join(cpus[:threads]), flowrun, ini, '-j', str(threads), '-p']
    load = float(open('/proc/loadavg').read().split()[0])
    phases = open(ini + '.phases', 'w+')
    p = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=phases)
    tail, seen, peaks = b'', 0, {}
    while True:
        chunk = p.stdout.read1(65536)
        if not chunk:
            break
        window = tail + chunk
        seen += window.count(b'Timestep ') - tail.count(b'Timestep ')
        tail = window[-16:]
        if seen > steps:
            ranks = ranks_of(p.pid) if np else {0: p.pid}
            peaks = {r: hwm(pid) for r, pid in ranks.items()}
            if 0 in ranks:
                os.kill(ranks[0], signal.SIGTERM)
            else:
                p.send_signal(signal.SIGTERM)
            break
    try:
        p.communicate(timeout=300)
    except subprocess.TimeoutExpired:
        p.kill()
        p.communicate()
    phases.seek(0)
    lines = phases.readlines()
    # the phase table: a name of one or more words, then four figures
    rows = [[' '.join(l.split()[:-4])] + l.split()[-4:] for l in lines
            if len(l.split()) >= 5 and l.split()[-1][0].isdigit() and not l.startswith('Halo')]
    steprows = [r for r in rows if r[0] == 'step']
    if not steprows or not peaks:
        sys.exit('flowrun %s on %d processes failed' % (ini, np))
    start = phase(rows, 'start-up') + phase(rows, 'partition') + phase(rows, 'parts')
    halo = 0.0
    for l in lines:  # "Halo: N processes, C cells, H halo cells (P%) ..."
        if l.startswith('Halo: '):
            w = l.split()
            halo = float(w[5]) / max(float(w[3]), 1.0)
    exchange = phase(rows, 'halo exchange') / max(float(steprows[0][2]), 1e-30)
    return (start, float(steprows[0][2]) / int(steprows[0][1]), peaks, load, halo, exchange)

# The split: (seconds, peak kB).
def split(ini, np):
    cmd = ['taskset', '-c', ','.join(cpus), flowrun, ini, '-split', str(np), '-j', str(len(cpus))]
    t0 = time.monotonic()
    p = subprocess.Popen(cmd, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    if status != 0:
        sys.exit('the split of %s into %d parts failed' % (ini, np))
    return time.monotonic() - t0, usage.ru_maxrss

def mb(kb):
    return kb / 1024.0

print('flowrun under mpirun from part files: %d cells, %d steps timed, %d repetitions, cores %s'
      % (cells, steps, reps, ','.join(cpus)) + ('' if threads == 1 else ', %d threads each' % threads))
plain = {kind: [] for kind in kinds}
for _ in range(reps):
    for kind in kinds:
        plain[kind].append(run(kind + '.ini', 0))
sent = {kind: {} for kind in kinds}
parts = {kind: {} for kind in kinds}
splits = {kind: {} for kind in kinds}
for np in counts:
    for kind in kinds:
        ini = '%s-%d.ini' % (kind, np)
        shutil.copy(kind + '.ini', ini)
        if 'files' in ways:
            splits[kind][np] = split(ini, np)
        sent[kind][np], parts[kind][np] = [], []
    for _ in range(reps):  # in turn, so that the machine's drift hits all alike
        for kind in kinds:
            if 'sent' in ways:
                sent[kind][np].append(run(kind + '.ini', np))
            if 'files' in ways:
                parts[kind][np].append(run('%s-%d.ini' % (kind, np), np))
    for kind in kinds:
        if 'files' in ways:
            shutil.rmtree('%s-%d.ini.parts' % (kind, np))
for kind in kinds:
    one = statistics.median(r[0] for r in plain[kind])
    print('\n%s (euler, -j %d per process): one process, start-up %.2f s, %.4f s per step, %.0f MB'
          % (kind, threads, one, statistics.median(r[1] for r in plain[kind]),
             mb(max(r[2][0] for r in plain[kind]))))
    print('%-6s %-6s %8s %8s %10s %22s %8s %7s %9s %9s %9s %6s %5s %6s %6s' % (
        'procs', 'way', 'split s', 'split MB', 'start-up s', 's per step [range]', 'speed-up',
        'effic.', 'rank0 MB', 'max MB', 'mean MB', 'max/mn', 'load', 'halo', 'exch'))
    for way, results in (('sent', sent[kind]), ('files', parts[kind])):
        if way not in ways:
            continue
        base = statistics.median(r[1] for r in results[counts[0]]) * counts[0]
        for np in counts:
            rs = results[np]
            per = statistics.median(r[1] for r in rs)
            lo, hi = min(r[1] for r in rs), max(r[1] for r in rs)
            start = statistics.median(r[0] for r in rs)
            peak = {}
            for r in rs:
                for rank, kb in r[2].items():
                    peak[rank] = max(peak.get(rank, 0), kb)
            top, mean = max(peak.values()), sum(peak.values()) / len(peak)
            s, smb = ('%.2f' % splits[kind][np][0], '%.0f' % mb(splits[kind][np][1])) \
                if way == 'files' else ('-', '-')
            print('%-6d %-6s %8s %8s %10.2f %10.4f [%.4f-%.4f] %8.2f %7.2f %9.0f %9.0f %9.0f %6.2f'
                  ' %5.1f %6.3f %6.3f' % (
                np, way, s, smb, start, per, lo, hi, base / per, base / per / np,
                mb(peak.get(0, 0)), mb(top), mb(mean), top / mean,
                statistics.median(r[3] for r in rs), statistics.median(r[4] for r in rs),
                statistics.median(r[5] for r in rs)))
EOF
