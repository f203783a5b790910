/*
 * Runs modeling commands on one polygon object's mesh: converting a selection between points and
 * polygons, growing a selection across shared edges, inverting it, triangulating, and splitting
 * chosen polygons off into a new object. runModelingCommand finds the mesh, dispatches by command
 * and, after a successful command other than Split, marks the object's data dirty. Split only
 * reads the source mesh and builds a separate node from a compacted copy. Triangulate rebuilds the
 * polygon array and the polygon selection together, so selected indices follow the new order. The
 * mode argument chooses whether a command acts on all polygons, the selected ones, or those whose
 * corners are all selected.
 */
#include "scene/geometry/modeling_commands.h"

#include "host/ids.h"
#include "scene/engine.h"
#include "scene/geometry/mesh_adjacency.h"
#include "scene/geometry/payloads.h"
#include "scene/geometry/point_remap.h"
#include "scene/geometry/triangulate.h"

#include <algorithm>
#include <span>
#include <vector>

namespace flumpet::scene {

namespace {

using host::ModelingResult;
namespace mode = host::mcommandmode;
namespace kind = host::selectionkind;

bool allCornersSelected(const Polygon& p, const Selection& points) {
    int32_t c[4];
    const int n = polygonCorners(p, c);
    for (int k = 0; k < n; ++k)
        if (!points.isSelected(c[k])) return false;
    return true;
}

bool anyCornerSelected(const Polygon& p, const Selection& points) {
    int32_t c[4];
    const int n = polygonCorners(p, c);
    for (int k = 0; k < n; ++k)
        if (points.isSelected(c[k])) return true;
    return false;
}

// The polygons a command works on in a mode: all, the selected ones, or those whose points are
// all selected.
std::vector<uint8_t> pickPolygons(const MeshPayload& m, int32_t how) {
    // One byte per polygon, indexed like m.polygons; any mode other than the two selection modes
    // picks every polygon.
    std::vector<uint8_t> picked(m.polygons.size(), 0);
    for (size_t i = 0; i < m.polygons.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        switch (how) {
        case mode::PolygonSelection:
            picked[i] = m.polygonSelection.isSelected(index);
            break;
        case mode::PointSelection:
            picked[i] = allCornersSelected(m.polygons[i], m.pointSelection);
            break;
        default:
            picked[i] = 1;
            break;
        }
    }
    return picked;
}

// True when u and v follow each other (either way) in the polygon's loop.
bool hasEdge(const Polygon& p, int32_t u, int32_t v) {
    int32_t c[4];
    const int n = polygonCorners(p, c);
    for (int k = 0; k < n; ++k) {
        // Index (k + 1) % n wraps the last corner back to the first, so the closing edge is
        // checked too.
        const int32_t x = c[k], y = c[(k + 1) % n];
        if ((x == u && y == v) || (x == v && y == u)) return true;
    }
    return false;
}

/// True when a selection is small enough against the mesh that walking from its elements beats
/// one pass over every polygon.
bool sparse(const Selection& selection, size_t of) { return static_cast<size_t>(selection.count()) * 4 < of; }

bool convertSelection(MeshPayload& m, const Container& settings, PointPolygonsCache* adjacency) {
    const int32_t from = settings.getInt(host::mcommandparam::ConvertFrom, kind::Points);
    const int32_t to = settings.getInt(host::mcommandparam::ConvertTo, kind::Polygons);
    const bool tolerant = settings.getBool(host::mcommandparam::ConvertTolerant, false);
    const auto known = [](int32_t k) { return k == kind::Points || k == kind::Polygons; };
    if (!known(from) || !known(to)) return false;
    if (from == to) return true;
    Selection out;
    // Any unknown from/to pair has already returned false and from == to has returned true, so
    // from and to differ here: points to polygons in the first two branches, polygons to points in
    // the last.
    if (from == kind::Points && adjacency && sparse(m.pointSelection, m.points.size())) {
        // Only polygons that use a selected point can qualify.
        const auto users = adjacency->get(m.stamp, m.points.size(), m.polygons);
        m.pointSelection.forEach([&](int32_t u) {
            for (int32_t q : users->of(u)) {
                const Polygon& p = m.polygons[static_cast<size_t>(q)];
                // A polygon with all corners selected is judged once, from its lowest corner.
                if (tolerant || (u == std::min({p.a, p.b, p.c, p.d}) && allCornersSelected(p, m.pointSelection)))
                    out.select(q);
            }
        });
        // The previous polygon selection is replaced, not merged; the point selection is left as
        // it was.
        m.polygonSelection = std::move(out);
    } else if (from == kind::Points) {
        for (size_t i = 0; i < m.polygons.size(); ++i) {
            const bool take = tolerant ? anyCornerSelected(m.polygons[i], m.pointSelection)
                                       : allCornersSelected(m.polygons[i], m.pointSelection);
            if (take) out.select(static_cast<int32_t>(i));
        }
        m.polygonSelection = std::move(out);
    } else {
        // The corners of every selected polygon are gathered into a fresh point selection, which
        // replaces the old one, so points selected on their own are dropped.
        m.polygonSelection.forEach([&](int32_t i) {
            int32_t c[4];
            const int n = polygonCorners(m.polygons[static_cast<size_t>(i)], c);
            for (int k = 0; k < n; ++k)
                out.select(c[k]);
        });
        m.pointSelection = std::move(out);
    }
    return true;
}

void selectConnectedPolygons(MeshPayload& m) {
    const PointPolygons users(m.points.size(), m.polygons);
    // A stack seeded with the selected polygons; a polygon is selected before it is pushed, so
    // each one enters the stack at most once and the loop ends.
    std::vector<int32_t> queue = m.polygonSelection.indices();
    while (!queue.empty()) {
        const int32_t p = queue.back();
        queue.pop_back();
        int32_t c[4];
        const int n = polygonCorners(m.polygons[static_cast<size_t>(p)], c);
        for (int k = 0; k < n; ++k) {
            const int32_t u = c[k], v = c[(k + 1) % n];
            // The polygons with the edge use both ends: merging the two ascending lists finds
            // them without reading the polygons of either end.
            const std::span<const int32_t> byU = users.of(u), byV = users.of(v);
            for (size_t i = 0, j = 0; i < byU.size() && j < byV.size();) {
                if (byU[i] < byV[j]) {
                    ++i;
                } else if (byV[j] < byU[i]) {
                    ++j;
                } else {
                    const int32_t q = byU[i];
                    ++i;
                    ++j;
                    // The merge also finds p itself and any polygon that holds u and v only as
                    // opposite corners of a quad. The first is already selected, and hasEdge
                    // rejects the second, so only polygons sharing the edge are added.
                    if (m.polygonSelection.isSelected(q) || !hasEdge(m.polygons[static_cast<size_t>(q)], u, v))
                        continue;
                    m.polygonSelection.select(q);
                    queue.push_back(q);
                }
            }
        }
    }
}

void selectConnectedPoints(MeshPayload& m) {
    const PointPolygons users(m.points.size(), m.polygons);
    std::vector<int32_t> queue = m.pointSelection.indices();
    while (!queue.empty()) {
        const int32_t u = queue.back();
        queue.pop_back();
        for (int32_t q : users.of(u)) {
            int32_t c[4];
            const int n = polygonCorners(m.polygons[static_cast<size_t>(q)], c);
            for (int k = 0; k < n; ++k) {
                if (c[k] != u) continue;
                // The two neighbours of u in this loop are the next and previous corners. With n
                // == 3 they are the other two corners.
                for (const int32_t v : {c[(k + 1) % n], c[(k + n - 1) % n]}) {
                    if (m.pointSelection.isSelected(v)) continue;
                    m.pointSelection.select(v);
                    queue.push_back(v);
                }
            }
        }
    }
}

// Only indices below count can end up selected, so selected indices past the end are dropped. For
// example, {1, 7} with count 4 becomes {0, 2, 3}.
void invert(Selection& s, size_t count) {
    Selection out;
    for (size_t i = 0; i < count; ++i)
        if (!s.isSelected(static_cast<int32_t>(i))) out.select(static_cast<int32_t>(i));
    s = std::move(out);
}

/// True when triangulating would give back the same polygons: no picked quad, and every picked
/// triangle already in the form a, b, c, c.
bool alreadyTriangles(const MeshPayload& m, const std::vector<uint8_t>& picked) {
    for (size_t i = 0; i < m.polygons.size(); ++i) {
        if (!picked[i]) continue;
        const Polygon& p = m.polygons[i];
        int32_t c[4];
        const int n = polygonCorners(p, c);
        // A picked triangle stored in another layout, such as d not repeating c, fails the test,
        // so triangulate rewrites it into the a, b, c, c form.
        if (n == 4 || (n == 3 && !(p.a == c[0] && p.b == c[1] && p.c == c[2] && p.d == c[2]))) return false;
    }
    return true;
}

void triangulate(MeshPayload& m, int32_t how) {
    const std::vector<uint8_t> picked = pickPolygons(m, how);
    // A mesh of triangles stays as it is, untouched: copying a million polygons to get the same
    // ones back, and dropping the mesh's spatial index, would cost a whole-mesh pass each time.
    if (alreadyTriangles(m, picked)) return;
    std::vector<Polygon> out;
    // Each polygon yields at most two, so twice the count is enough capacity.
    out.reserve(m.polygons.size() * 2);
    Selection selection;
    const auto keep = [&](const Polygon& p, bool selected) {
        // The output index is known before push_back, so selected sources stay selected in the new
        // numbering. A selected quad at 0 followed by a triangle gives triangles 0, 1 (both
        // selected) and the triangle at 2.
        if (selected) selection.select(static_cast<int32_t>(out.size()));
        out.push_back(p);
    };
    for (size_t i = 0; i < m.polygons.size(); ++i) {
        const Polygon& p = m.polygons[i];
        const bool selected = m.polygonSelection.isSelected(static_cast<int32_t>(i));
        int32_t c[4];
        const int n = picked[i] ? polygonCorners(p, c) : 0;
        if (n == 4) {
            const auto at = [&](int k) { return m.points[static_cast<size_t>(c[k])]; };
            // splitQuadAlongAC chooses the diagonal from the corner positions: c0-c2 when it
            // returns true, otherwise c1-c3.
            if (splitQuadAlongAC(at(0), at(1), at(2), at(3))) {
                keep({c[0], c[1], c[2], c[2]}, selected);
                keep({c[0], c[2], c[3], c[3]}, selected);
            } else {
                keep({c[0], c[1], c[3], c[3]}, selected);
                keep({c[1], c[2], c[3], c[3]}, selected);
            }
        } else if (n == 3) {
            keep({c[0], c[1], c[2], c[2]}, selected);
        } else {
            // Polygons that were not picked, and picked ones with fewer than three corners, are
            // copied unchanged.
            keep(p, selected);
        }
    }
    m.polygons = std::move(out);
    m.polygonSelection = std::move(selection);
    // The mesh is touched only when polygons were rewritten; the early return above leaves its
    // stamp alone.
    m.touch();
}

/// The polygons a split takes, ascending: read off the selection itself when it is small, else
/// picked by one pass over every polygon.
std::vector<int32_t> polygonsToSplit(const MeshPayload& m, int32_t how) {
    std::vector<int32_t> chosen;
    if (how == mode::PolygonSelection && sparse(m.polygonSelection, m.polygons.size())) {
        chosen = m.polygonSelection.indices();
        // A selection may name polygons past the end, as a pass over the polygons would never see.
        std::erase_if(chosen, [&](int32_t i) { return static_cast<size_t>(i) >= m.polygons.size(); });
        return chosen;
    }
    const std::vector<uint8_t> picked = pickPolygons(m, how);
    for (size_t i = 0; i < picked.size(); ++i)
        if (picked[i]) chosen.push_back(static_cast<int32_t>(i));
    return chosen;
}

/// The chosen polygons (ascending) with the points they use: the points in their old order, the
/// polygons in theirs, the selections carried along.
std::unique_ptr<MeshPayload> copyPolygons(const MeshPayload& m, std::span<const int32_t> chosen, PointRemap& remap) {
    // After this first pass, -1 marks an unused point and 0 marks a used one; used collects each
    // used point once, in the order first met.
    remap.newIndexOfOld.assign(m.points.size(), -1);
    std::vector<int32_t> used;
    for (int32_t i : chosen) {
        int32_t c[4];
        const int n = polygonCorners(m.polygons[static_cast<size_t>(i)], c);
        for (int k = 0; k < n; ++k) {
            int32_t& to = remap.newIndexOfOld[static_cast<size_t>(c[k])];
            if (to == -1) used.push_back(c[k]);
            to = 0;
        }
    }
    // A few points are put in their old order by sorting them; many, by one pass over all points.
    if (used.size() * 4 < m.points.size()) {
        std::sort(used.begin(), used.end());
    } else {
        used.clear();
        for (size_t i = 0; i < m.points.size(); ++i)
            if (remap.newIndexOfOld[i] == 0) used.push_back(static_cast<int32_t>(i));
    }
    auto piece = std::make_unique<MeshPayload>();
    std::vector<Vector> points;
    points.reserve(used.size());
    for (int32_t i : used) {
        const auto to = static_cast<int32_t>(points.size());
        // New indices are given in ascending old order, so the piece keeps the points' relative
        // order.
        remap.newIndexOfOld[static_cast<size_t>(i)] = to;
        points.push_back(m.points[static_cast<size_t>(i)]);
        if (m.pointSelection.isSelected(i)) piece->pointSelection.select(to);
    }
    const auto map = [&](int32_t v) { return remap.newIndexOfOld[static_cast<size_t>(v)]; };
    std::vector<Polygon> polygons;
    polygons.reserve(chosen.size());
    for (int32_t i : chosen) {
        const Polygon& p = m.polygons[static_cast<size_t>(i)];
        if (m.polygonSelection.isSelected(i)) piece->polygonSelection.select(static_cast<int32_t>(polygons.size()));
        // All four fields are mapped, so a triangle stored a, b, c, c stays in that form with the
        // new numbers.
        polygons.push_back({map(p.a), map(p.b), map(p.c), map(p.d)});
    }
    piece->points = std::move(points);
    piece->polygons = std::move(polygons);
    // kept lists the old index of each new point in order, the reverse of newIndexOfOld.
    remap.kept = std::move(used);
    return piece;
}

Node* split(Engine& engine, Node& source, const MeshPayload& m, int32_t how) {
    PointRemap remap;
    std::unique_ptr<MeshPayload> piece = copyPolygons(m, polygonsToSplit(m, how), remap);
    if (m.deformed) {
        // The deformed positions are carried over through the same remap, and the piece gets a
        // fresh deform stamp.
        piece->deformed = SharedArray<Vector>(remapPositions(*m.deformed, remap, piece->points.size()));
        piece->deformStamp = newGeometryStamp();
    }

    Node* out = engine.createNode(NodeKind::Object, host::type::Polygon);
    out->name = source.name;
    out->data = source.data;
    // The piece starts with the source's global matrix as its local one, because its points stay
    // in the source's local coordinates.
    out->local = engine.globalMatrix(source.id);
    out->payload = std::move(piece);
    NodeId previous = host::NoNode;
    for (const Node* tag : source.tags) {
        Node* copy = engine.find(engine.cloneNode(tag->id));
        // Tags whose clone is missing or will not attach are skipped. previous then stays at the
        // last attached tag, so the remaining copies keep their source order.
        if (!copy || !engine.attach(copy, Place{out->id, previous, true})) continue;
        previous = copy->id;
    }
    // The cloned weight tags still index the source's points; the remap renumbers them to the
    // piece's points.
    remapWeightTags(engine, *out, remap);
    return out;
}

} // namespace

bool modelingCommandChangesObject(int32_t command) {
    // Split leaves the source object as it was and returns its result as a new object.
    return command != host::mcommand::Split;
}

ModelingResult runModelingCommand(Engine& engine, int32_t command, Node& object, int32_t how,
                                  const Container& settings, PointPolygonsCache* adjacency) {
    ModelingResult result;
    MeshPayload* m = meshOf(&object);
    // Without a mesh the result is returned as default-constructed and nothing is marked.
    if (!m) return result;
    switch (command) {
    case host::mcommand::ConvertSelection:
        result.success = convertSelection(*m, settings, adjacency);
        break;
    case host::mcommand::SelectConnected:
        if (how == mode::PointSelection)
            selectConnectedPoints(*m);
        else
            selectConnectedPolygons(*m);
        result.success = true;
        break;
    case host::mcommand::SelectInverse:
        if (how == mode::PointSelection)
            invert(m->pointSelection, m->points.size());
        else
            invert(m->polygonSelection, m->polygons.size());
        result.success = true;
        break;
    case host::mcommand::Triangulate:
        triangulate(*m, how);
        result.success = true;
        break;
    case host::mcommand::Split:
        // Split returns before markDirty because only the new node was built; the source mesh is
        // untouched.
        result.objects.push_back(split(engine, object, *m, how)->id);
        result.success = true;
        return result;
    default:
        return result;
    }
    // A failed conversion (unknown selection kinds) leaves the object unmarked.
    if (result.success) engine.markDirty(&object, host::dirty::Data);
    return result;
}

} // namespace flumpet::scene
