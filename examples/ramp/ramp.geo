// Mach 2 flow over a 10-degree ramp, as a slab one cell thick: the ramp
// starts at x = 0 and rises to x = 1; the flow enters at x = -0.5 and
// leaves at x = 1; the top y = 1 and the two faces z = 0 and z = dz are
// slip walls (sides that the configuration does not list are walls).
// Physical surfaces become the side numbers of the .grid (gmshimport):
//   1 inlet (x = -0.5), 2 outlet (x = 1), 3 bottom and ramp, 4 top,
//   5 the faces z = 0 and z = dz.
// Mesh it with: gmsh -3 ramp.geo -format msh22 -o ramp.msh
DefineConstant[ lc = {0.05, Name "cell size"} ];  // gmsh -setnumber lc 0.025: finer
dz = lc;                  // slab thickness: one cell
ramp = 10 * Pi / 180;

Point(1) = {-0.5, 0, 0, lc};
Point(2) = {0, 0, 0, lc};
Point(3) = {1, Tan(ramp), 0, lc};
Point(4) = {1, 1, 0, lc};
Point(5) = {-0.5, 1, 0, lc};
Line(1) = {1, 2};         // floor before the ramp
Line(2) = {2, 3};         // the ramp
Line(3) = {3, 4};         // outlet
Line(4) = {4, 5};         // top
Line(5) = {5, 1};         // inlet
Curve Loop(1) = {1, 2, 3, 4, 5};
Plane Surface(1) = {1};

// One layer of prisms, each split into three tetrahedra.
out[] = Extrude {0, 0, dz} { Surface{1}; Layers{1}; };
// out[0]: the face z = dz, out[1]: the volume, out[2..6]: the faces swept
// from lines 1 to 5.
Physical Surface("inlet", 1) = {out[6]};
Physical Surface("outlet", 2) = {out[4]};
Physical Surface("ramp", 3) = {out[2], out[3]};
Physical Surface("top", 4) = {out[5]};
Physical Surface("slab", 5) = {1, out[0]};
Physical Volume("gas", 1) = {out[1]};
