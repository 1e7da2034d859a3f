# What a third-party reader sees in vtkdump's files, as plain text for the
# tests to compare: meshio reads a .vtu (python3 vturead.py file.vtu), the
# standard XML parser a .pvd (python3 vturead.py --pvd file.pvd).
#
# .vtu: "points N" and N lines "x y z"; per cell block "cells TYPE M" and M
# lines of point numbers; per field "point_data NAME N C" or
# "cell_data NAME M C" and its tuples. Reals are printed with repr, which
# gives back the very double.
# .pvd: one line "dataset TIMESTEP FILE" per data set.
import sys


def row(values):
    return " ".join(repr(float(v)) for v in values)


def dump_vtu(path):
    import meshio
    m = meshio.read(path)
    print("points", len(m.points))
    for p in m.points:
        print(row(p))
    for block in m.cells:
        print("cells", block.type, len(block.data))
        for c in block.data:
            print(" ".join(str(int(k)) for k in c))
    for kind, fields in (("point_data", m.point_data), ("cell_data", m.cell_data)):
        for name, data in fields.items():
            arrays = [data] if kind == "point_data" else data
            for a in arrays:
                width = 1 if a.ndim == 1 else a.shape[1]
                print(kind, name, len(a), width)
                for t in a:
                    print(row([t] if a.ndim == 1 else t))


def dump_pvd(path):
    from xml.etree import ElementTree
    root = ElementTree.parse(path).getroot()
    for d in root.iter("DataSet"):
        print("dataset", d.get("timestep"), d.get("file"))


if sys.argv[1] == "--pvd":
    dump_pvd(sys.argv[2])
else:
    dump_vtu(sys.argv[1])
