#pragma once

#include "display/Geometry.h"

#include <cstdint>

namespace display {

class SObject;
struct REdge;

// The nearest point of one object's geometry to a touch, within a radius (device units).
struct NearestPoint {
    SPOINT point;
    int32_t radius = 0;
    SPOINT bestPoint;
    int32_t bestDistance = 0;

    NearestPoint(SPOINT p, int32_t r) : point(p), radius(r), bestDistance(r) {}
    // Keeps the candidate when it is nearer than the best so far.
    void consider(SPOINT candidate);
};

// The touch proximity search over the tree: the interactive object whose geometry comes nearest to
// the query point inside the search rectangle.
struct ProximitySearch {
    SPOINT point;
    int32_t radiusX = 0;
    int32_t radiusY = 0;
    int32_t radius = 0;
    SRECT rect;
    SObject* bestObject = nullptr;
    SPOINT bestPoint;
    int32_t bestDistance = 0;
    // The first sprite whose own test moved the best object.
    SObject* firstObject = nullptr;

    void clear();
    void init(SPOINT p, int32_t rx, int32_t ry, const SRECT& searchRect);
    // Takes obj when np found a nearer point inside the search rectangle.
    void consider(SObject* obj, const NearestPoint& np);
};

// One pointer search over a display list: the device point, the proximity search it carries
// (none for a mouse) and the target found so far (later hits overwrite earlier ones).
struct PointerSearch {
    SPOINT point;
    ProximitySearch* proximity = nullptr;
    SObject* found = nullptr;
    // First-generation clips without button handlers count too.
    bool anyClip = false;
    SObject* root = nullptr;
    // The 3-D layer whose flat rendering point lies in, below one; null on the stage.
    const SObject* flatOf = nullptr;
};

// Lengths of the matrix's columns (a, b) and (c, d) in 16.16.
void matrixAxisLengths(const MATRIX& m, int32_t out[2]);
SPOINT clampPointToRect(const SRECT& rect, SPOINT p);
// p lies within rect grown on each side by max(0, radius through the column length - half its extent).
bool nearRect(const MATRIX& m, int32_t radius, SPOINT p, const SRECT& rect);
// The edge endpoint nearest to p, never one exactly at p; false when there is none.
bool nearestEdgeEndpoint(const REdge* edges, SPOINT p, SPOINT& out);

// First-generation clip events that make a clip behave as a button: the mouse and key events.
constexpr uint32_t buttonHandlerEvents = 0x3fc00;

// A menu button takes a release wherever the press began. Its script's "trackAsMenu" decides; without
// one set, a button's character flag does (other objects are no menus).
bool trackAsMenu(const SObject& object);

} // namespace display
