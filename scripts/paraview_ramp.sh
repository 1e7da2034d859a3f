#!/usr/bin/env bash
# Renders the user guide's Mach 2 ramp with ParaView (not part of the tests):
# installs ParaView and a virtual X server from Debian when missing, builds
# the programs, runs the guide's chain on a finer mesh in the output folder
# and renders Mach number and pressure of the last snapshot with pvbatch,
# offscreen, into <outdir>/ramp.png.
#
#   scripts/paraview_ramp.sh [lc] [outdir]      (default: 0.025 out/ramp)
#
# lc is the cell size handed to Gmsh (the guide's 0.05 takes seconds, 0.025
# about half a minute of flowrun).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lc=${1:-0.025}
out=${2:-$root/out/ramp}
if [[ ! $lc =~ ^0\.[0-9]+$ ]]; then
  echo "Usage: scripts/paraview_ramp.sh [lc] [outdir]   (lc a cell size such as 0.025)"
  exit 1
fi

"$root/scripts/setup.sh"
if ! command -v pvbatch >/dev/null || ! command -v xvfb-run >/dev/null ||
   ! dpkg-query -W -f='${Status}' python3-paraview 2>/dev/null | grep -q "ok installed"; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: paraview python3-paraview xvfb xauth"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -q \
    --no-install-recommends paraview python3-paraview xvfb xauth
fi
cmake -S "$root" -B "$root/build/release" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target programs -j "$(nproc)" >/dev/null
bin=$root/build/release/bin

mkdir -p "$out"
cd "$out"
cp "$root/examples/ramp/ramp.geo" "$root/examples/ramp/ramp.ini" .
echo "Meshing with lc $lc, then the chain (logs in $out)"
gmsh -3 ramp.geo -setnumber lc "$lc" -format msh22 -o ramp.msh >gmsh.log
"$bin/gmshimport" ramp.msh ramp.grid >gmshimport.log
"$bin/facetout" ramp.grid ramp.poly </dev/null >facetout.log
tetgen -pYQ ramp.poly >tetgen.log
"$bin/tetimport" ramp.1.node ramp.1.ele ramp.raw.dmsh </dev/null >tetimport.log
"$bin/dualtrim" ramp.grid ramp.raw.dmsh ramp.dmsh </dev/null >dualtrim.log
"$bin/flowrun" ramp.ini >flowrun.log
"$bin/vtkdump" ramp.ini ramp.vtu </dev/null >vtkdump.log
grep "Pressure force" vtkdump.log

cat >render.py <<'EOF'
# Mach number (top) and pressure (bottom) on the slab, seen along -z: the
# domain (x -0.5 .. 1, y 0 .. 1) on the left of each view, its colour bar on
# the right.
from paraview.simple import *

grid = XMLUnstructuredGridReader(FileName=["ramp.vtu"])
layout = CreateLayout("ramp")
layout.SplitVertical(0, 0.5)
for cell, name, title in ((1, "Mach", "Mach number"), (2, "pressure", "pressure")):
    view = CreateView("RenderView")
    AssignViewToLayout(view=view, layout=layout, hint=cell)
    shown = Show(grid, view)
    ColorBy(shown, ("CELLS", name))
    shown.RescaleTransferFunctionToDataRange(True, False)
    lut = GetColorTransferFunction(name)
    lut.ApplyPreset("Jet", True)
    bar = GetScalarBar(lut, view)
    bar.Title = title
    bar.ComponentTitle = ""
    bar.WindowLocation = "Any Location"
    bar.Position = [0.8, 0.1]
    bar.RangeLabelFormat = "%.2f"
    bar.ScalarBarLength = 0.8
    bar.Visibility = 1
    view.OrientationAxesVisibility = 0
    view.CameraPosition = [0.45, 0.5, 5]
    view.CameraFocalPoint = [0.45, 0.5, 0]
    view.CameraViewUp = [0, 1, 0]
    view.CameraParallelProjection = 1
    view.CameraParallelScale = 0.56
SaveScreenshot("ramp.png", layout, ImageResolution=[1600, 1500])
EOF
if [ -n "${DISPLAY:-}" ]; then
  pvbatch --force-offscreen-rendering render.py >pvbatch.log 2>&1
else
  xvfb-run -a pvbatch --force-offscreen-rendering render.py >pvbatch.log 2>&1
fi
echo "Picture: $out/ramp.png"
