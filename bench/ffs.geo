// Woodward and Colella's Mach 3 wind tunnel with a step (J. Comput. Phys.
// 54, 1984): the tunnel 3 long and 1 high, the step 0.2 high from x = 0.6
// on, as a slab one cell of lc thick. Sides: 1 inlet (x = 0), 2 outlet
// (x = 3), 3 the floor, the step and the roof, 4 the slab's faces.
//   gmsh -3 ffs.geo -setnumber lc 0.025 -format msh22 -o ffs.msh
DefineConstant[ lc = {0.025, Name "cell size"} ];
Point(1) = {0, 0, 0, lc};
Point(2) = {0.6, 0, 0, lc};
Point(3) = {0.6, 0.2, 0, lc};
Point(4) = {3, 0.2, 0, lc};
Point(5) = {3, 1, 0, lc};
Point(6) = {0, 1, 0, lc};
Line(1) = {1, 2};  // floor before the step
Line(2) = {2, 3};  // the step's face
Line(3) = {3, 4};  // the step's top
Line(4) = {4, 5};  // outlet
Line(5) = {5, 6};  // roof
Line(6) = {6, 1};  // inlet
Curve Loop(1) = {1, 2, 3, 4, 5, 6};
Plane Surface(1) = {1};
out[] = Extrude {0, 0, lc} { Surface{1}; Layers{1}; };
// out[0]: z = lc, out[1]: the volume, out[2..7]: the faces swept from lines 1 to 6.
Physical Surface("inlet", 1) = {out[7]};
Physical Surface("outlet", 2) = {out[5]};
Physical Surface("walls", 3) = {out[2], out[3], out[4], out[6]};
Physical Surface("slab", 4) = {1, out[0]};
Physical Volume("gas", 1) = {out[1]};
