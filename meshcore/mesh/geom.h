// Tetrahedron geometry on coordinate triples (x, y, z). Point arguments may
// be absent: the measures then return -1.0 and the normal is left untouched.
#ifndef MESHCORE_GEOM_H
#define MESHCORE_GEOM_H

double Geom_TetraVolume(const double *p0, const double *p1, const double *p2, const double *p3);
// Signed volume of p0..p3: positive when p3 lies on the side of triangle
// p0 p1 p2 that its right-hand normal points to; 0 for a flat tetrahedron
// or a missing point.
double Geom_Orient(const double *p0, const double *p1, const double *p2, const double *p3);
double Geom_TriangleArea(const double *a, const double *b, const double *c);
// Unit normal of face abc pointing away from d.
void Geom_FaceNormal(const double *a, const double *b, const double *c, const double *d,
                     double *normal);
double Geom_TetraQuality(const double *p0, const double *p1, const double *p2, const double *p3);
double Geom_VertexStiffness(const double *p0, const double *p1, const double *p2, const double *p3);
// The mean of the four corners into c (each coordinate summed from 0 in
// corner order, a quarter of each): the centroid every report names.
void Geom_Centroid(const double *p0, const double *p1, const double *p2, const double *p3,
                   double *c);

#endif
