# The box lattice channel of the MPI benchmarks, sourced by them: chan.grid
# and chan.sol (a shock tube's two states) and its TetGen dual mesh
# chan.dmsh in the current folder, made once through the tool chain.
#   chan_mesh BIN NX NY   NX points in x, NY in y and in z, spacing 1/16
chan_mesh() {
  local bin=$1 nx=$2 ny=$3 box
  box="0 $(python3 -c "print(($nx - 1) / 16, ($ny - 1) / 16)" | awk '{print $1 " 0 " $2 " 0 " $2}')"
  if [ ! -s chan.dmsh ]; then
    "$bin/boxgrid" chan.grid "$nx" "$ny" -box $box -sol chan.sol 1 0 1 0.125 0 0.1 1.4 1 >/dev/null
    "$bin/seedout" chan.grid chan.node </dev/null >/dev/null || true
    tetgen -Q chan.node >/dev/null
    "$bin/tetimport" chan.1.node chan.1.ele chan.raw.dmsh </dev/null >/dev/null || true
    "$bin/dualtrim" chan.grid chan.raw.dmsh chan.dmsh </dev/null >/dev/null || true
    rm -f chan.node chan.1.node chan.1.ele chan.1.face chan.raw.dmsh
  fi
  [ -s chan.dmsh ] || { echo "no dual mesh" >&2; return 1; }
}
