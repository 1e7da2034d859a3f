// A laminar flat plate as a slab one cell thick: the plate runs along y = 0
// from its leading edge at x = 0 to x = L; the gas comes in at x = -a over
// a symmetry floor and leaves at x = L and through the top y = H. The mesh
// is structured in x and y (triangles of a transfinite grid, one layer of
// prisms split into tetrahedra): cells grow from the leading edge along
// the plate and geometrically from the wall, the first one 'wall' high.
// Physical surfaces become the side numbers of the .grid (gmshimport):
//   1 inlet (x = -a), 2 outlet (x = L), 3 top (y = H), 4 the floor before
//   the plate, 5 the plate, 6 the two faces of the slab.
// Mesh it with: gmsh -3 plate.geo -format msh22 -o plate.msh
DefineConstant[ L = {0.3, Name "plate length"} ];
DefineConstant[ H = {0.1, Name "height"} ];
DefineConstant[ wall = {2e-3, Name "first cell height"} ];
DefineConstant[ n = {1, Name "refinement"} ];        // 2: twice the cells along x and y
a = 0.2 * L;               // length of the floor before the plate
nx = Round(30 * n);        // cells along the plate
nu = Round(6 * n);         // cells along the floor before it
ny = Round(24 * n);        // cells from the wall to the top
dz = 0.2 * H / n;          // slab thickness

// The growth rate r from the wall: wall (r^ny - 1) / (r - 1) = H.
r = 1.5;
For k In {1:200}
  r = (1 + H * (r - 1) / wall) ^ (1 / ny);
EndFor

Point(1) = {-a, 0, 0}; Point(2) = {0, 0, 0}; Point(3) = {L, 0, 0};
Point(4) = {L, H, 0};  Point(5) = {0, H, 0}; Point(6) = {-a, H, 0};
Line(1) = {1, 2}; Line(2) = {2, 3}; Line(3) = {3, 4}; Line(4) = {4, 5};
Line(5) = {5, 6}; Line(6) = {6, 1}; Line(7) = {2, 5};
Transfinite Curve{3, 7} = ny + 1 Using Progression r;
Transfinite Curve{6} = ny + 1 Using Progression 1 / r;
Transfinite Curve{2} = nx + 1 Using Progression 1.05 ^ (1 / n);
Transfinite Curve{4} = nx + 1 Using Progression 1 / 1.05 ^ (1 / n);
Transfinite Curve{1} = nu + 1 Using Progression 1 / 1.2 ^ (1 / n);
Transfinite Curve{5} = nu + 1 Using Progression 1.2 ^ (1 / n);
Curve Loop(1) = {1, 7, 5, 6}; Plane Surface(1) = {1}; Transfinite Surface{1};
Curve Loop(2) = {2, 3, 4, -7}; Plane Surface(2) = {2}; Transfinite Surface{2};

// One layer of prisms, each split into three tetrahedra. up[] and pl[]: 0
// the face z = dz, 1 the volume, 2.. the faces swept from the loop's lines.
up[] = Extrude {0, 0, dz} { Surface{1}; Layers{1}; };
pl[] = Extrude {0, 0, dz} { Surface{2}; Layers{1}; };
Physical Surface("inlet", 1) = {up[5]};
Physical Surface("outlet", 2) = {pl[3]};
Physical Surface("top", 3) = {up[4], pl[4]};
Physical Surface("approach", 4) = {up[2]};
Physical Surface("plate", 5) = {pl[2]};
Physical Surface("slab", 6) = {1, 2, up[0], pl[0]};
Physical Volume("gas", 1) = {up[1], pl[1]};
