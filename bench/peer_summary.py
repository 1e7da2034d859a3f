#!/usr/bin/env python3
"""The summary of bench/peer_bench.sh: every mode against the tuned peer at
the largest grid (one core) with each step's memory-traffic floor beside
it (the byte model is in peer_bench.sh's header), then each mode's speed-up
on the most threads against one.

Usage: peer_summary.py MODES COUNTS BANDWIDTH PEER_OK
  MODES      lines "cells mode threads" + median low high of s per
             cell-step, of the start-up s and of the peak MB
  COUNTS     lines "cells faces points elements" of the channel, then of
             the lattice (the last line is the largest grid's)
  BANDWIDTH  bytes per second one core streams (0: unknown)
  PEER_OK    1 when the peer ran
"""
import sys

CELL, FACE, POINT, ELEM = 176, 48, 240, 129  # bytes a step must see of each
NAMES = {'inv': 'inviscid (legacy, euler)', 'visc': 'legacy viscous (lattice)',
         'sound': 'sound viscous (lattice)', 'o2': 'sound inviscid, order 2, ec'}
PEER = {'inv': 'peer1', 'visc': 'peer1', 'sound': 'peer1', 'o2': 'peer2'}


def main(modes, counts, bandwidth, peer):
    rows = [l.split() for l in open(modes) if l.strip()]
    if not rows:
        return
    big = max(int(r[0]) for r in rows)
    c, f, _, _, lc, lf, lp, le = [int(x) for x in open(counts).read().split()[-8:]]

    def get(mode, threads=1):
        for r in rows:
            if int(r[0]) == big and r[1] == mode and int(r[2]) == threads:
                return [float(x) for x in r[3:]]
        return None

    def inviscid(cells, faces):
        return cells * CELL + faces * FACE

    viscous = (inviscid(lc, lf) + lp * POINT + le * ELEM) / lc
    floors = {'inv': inviscid(c, f) / c, 'visc': viscous, 'sound': viscous,
              'o2': 2 * (inviscid(c, f) + c * 240 + f * 80) / c}
    us = lambda x: '%.3f' % (x * 1e6)
    print()
    print('flowrun against the tuned peer at %d cells, one core (us per cell and step, '
          'median [range]); traffic floor at %s GB/s (one core\'s copy)' %
          (big, '%.1f' % (bandwidth / 1e9) if bandwidth > 0 else '-'))
    print('| mode | peer tuned | flowrun | flowrun / peer | traffic floor | flowrun / floor |')
    print('|---|---|---|---|---|---|')
    for m in ('inv', 'visc', 'sound', 'o2'):
        x = get(m)
        if not x:
            continue
        p = get(PEER[m]) if peer else None
        floor = floors[m] / bandwidth if bandwidth > 0 else 0
        print('| %s | %s | %s [%s-%s] | %s | %s | %s |' % (
            NAMES[m] + (' (peer: vanLeer)' if m == 'o2' else ''), us(p[0]) if p else '-',
            us(x[0]), us(x[1]), us(x[2]), '%.2f' % (x[0] / p[0]) if p else '-',
            us(floor) if floor else '-', '%.1f' % (x[0] / floor) if floor else '-'))
    p1, inv, snd, vis = (get('peer1') if peer else None), get('inv'), get('sound'), get('visc')
    if inv:
        print('| start-up s, inviscid / sound | %s | %.2f / %s | %s | | |' % (
            '%.2f' % p1[3] if p1 else '-', inv[3], '%.2f' % snd[3] if snd else '-',
            '%.2f / %s' % (inv[3] / p1[3], '%.2f' % (snd[3] / p1[3]) if snd else '-')
            if p1 else '-'))
        print('| peak MB, inviscid / legacy viscous / sound | %s | %.0f / %s / %s | %s | | |' % (
            '%.0f' % p1[6] if p1 else '-', inv[6], '%.0f' % vis[6] if vis else '-',
            '%.0f' % snd[6] if snd else '-', '%.2f' % (inv[6] / p1[6]) if p1 else '-'))
    most = max(int(r[2]) for r in rows if int(r[0]) == big)
    if most > 1:
        print()
        print('speed-up on %d threads against one at %d cells (the same runs)' % (most, big))
        print('| mode | 1 thread | %d threads | speed-up |' % most)
        print('|---|---|---|---|')
        for m in ('inv', 'visc', 'sound', 'o2'):
            a, b = get(m), get(m, most)
            if a and b:
                print('| %s | %s | %s | %.2f |' % (NAMES[m], us(a[0]), us(b[0]), a[0] / b[0]))


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2], float(sys.argv[3]), sys.argv[4] == '1')
