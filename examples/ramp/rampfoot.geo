// The guide's Mach 2 ramp (examples/ramp/ramp.geo) with cells 4 times
// smaller at the ramp's foot than elsewhere: lc / 4 within 0.05 of the foot,
// growing to lc from 0.5 on (a Gmsh size field), the slab one cell of lc
// thick. The steady benchmark's mesh (bench/steady_bench.sh) and the main job's steady case: the global
// time step is set by the foot's cells, local ones are not.
//   gmsh -3 rampfoot.geo -setnumber lc 0.05 -format msh22 -o rampfoot.msh
DefineConstant[ lc = {0.05, Name "cell size away from the foot"} ];
dz = lc;
ramp = 10 * Pi / 180;

Point(1) = {-0.5, 0, 0, lc};
Point(2) = {0, 0, 0, lc};
Point(3) = {1, Tan(ramp), 0, lc};
Point(4) = {1, 1, 0, lc};
Point(5) = {-0.5, 1, 0, lc};
Line(1) = {1, 2};
Line(2) = {2, 3};
Line(3) = {3, 4};
Line(4) = {4, 5};
Line(5) = {5, 1};
Curve Loop(1) = {1, 2, 3, 4, 5};
Plane Surface(1) = {1};

Field[1] = Distance;
Field[1].PointsList = {2};
Field[2] = Threshold;
Field[2].InField = 1;
Field[2].SizeMin = lc / 4;
Field[2].SizeMax = lc;
Field[2].DistMin = 0.05;
Field[2].DistMax = 0.5;
Background Field = 2;
Mesh.MeshSizeExtendFromBoundary = 0;
Mesh.MeshSizeFromPoints = 0;

out[] = Extrude {0, 0, dz} { Surface{1}; Layers{1}; };
Physical Surface("inlet", 1) = {out[6]};
Physical Surface("outlet", 2) = {out[4]};
Physical Surface("ramp", 3) = {out[2], out[3]};
Physical Surface("top", 4) = {out[5]};
Physical Surface("slab", 5) = {1, out[0]};
Physical Volume("gas", 1) = {out[1]};
