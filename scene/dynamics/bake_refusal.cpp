/*
 * Decides whether a document may be baked. bakeRefusal walks every object in pre-order, checking
 * each body-tagged one's tag numbers, then its own geometry and that of its non-body descendants,
 * and returns the first fault as text. Only when every body passes does it weigh frames × substeps
 * × moving bodies against MostBodySteps.
 */
#include "scene/dynamics/bake_refusal.h"

#include "host/geometry_handles.h"
#include "host/ids.h"

#include <cmath>
#include <cstdio>
#include <initializer_list>

namespace flumpet::scene {

namespace {

using host::Vector;

std::string numberText(double v) {
    char text[32];
    // %g keeps six significant digits and uses exponent form for large values, so 1e9 prints as
    // 1e+09.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

/// What is wrong with one number of a body's geometry; empty when nothing.
std::string fault(double v, const std::string& what) {
    // NaN and infinity stop here. The bound below applies alike to positions, axes and sizes: a
    // radius of 2e9 gives "its radius is 2e+09, beyond the 1e+09 the dynamics take".
    if (!std::isfinite(v)) return what + " is not finite";
    if (std::abs(v) > FarthestBodyValue)
        return what + " is " + numberText(v) + ", beyond the " + numberText(FarthestBodyValue) +
               " the dynamics take";
    return {};
}

std::string vectorFault(const Vector& v, const std::string& what) {
    for (double c : {v.x, v.y, v.z})
        if (std::string f = fault(c, what); !f.empty()) return f;
    return {};
}

std::string matrixFault(const host::Matrix& m) {
    for (const auto& [v, what] : {std::pair{m.off, "its position"}, std::pair{m.v1, "its X axis"},
                                  std::pair{m.v2, "its Y axis"}, std::pair{m.v3, "its Z axis"}})
        if (std::string f = vectorFault(v, what); !f.empty()) return f;
    return {};
}

/// The first fault of one object's own geometry, as the body's shape reads it.
std::string ownFault(const host::Object& o) {
    if (std::string f = matrixFault(o.globalMatrix()); !f.empty()) return f;
    const host::Container data = o.data();
    namespace p = host::primitive;
    // A missing parameter reads as 0.0, which passes.
    const auto parameter = [&](int32_t id, const char* what) { return fault(data.getFloat(id, 0.0), what); };
    std::string f;
    switch (o.type()) {
    case host::type::Cube:
        f = vectorFault(data.getVector(p::CubeSize, {}), "its size");
        break;
    case host::type::Sphere:
        f = parameter(p::SphereRadius, "its radius");
        break;
    case host::type::Cone:
        // Once f holds a fault, the remaining values are not checked, so only the first of the
        // three is reported.
        for (const auto& [id, what] :
             {std::pair{p::ConeTopRadius, "its top radius"},
              std::pair{p::ConeBottomRadius, "its bottom radius"}, std::pair{p::ConeHeight, "its height"}})
            if (f.empty()) f = parameter(id, what);
        break;
    case host::type::Cylinder:
        f = parameter(p::CylinderRadius, "its radius");
        if (f.empty()) f = parameter(p::CylinderHeight, "its height");
        break;
    case host::type::Polygon: {
        const host::PolygonObject mesh(o);
        for (const Vector& point : mesh.points())
            if (f = vectorFault(point, "a point"); !f.empty()) break;
        break;
    }
    default:
        break;
    }
    return f;
}

bool isBody(const host::Object& o) {
    return o.tag(host::tagtype::DynamicsBody).alive();
}

/// The first fault in a body's shape: its own geometry and that of descendants that are not
/// bodies themselves (as the shape is made), and the numbers of its body tag.
std::string bodyFault(const host::Object& body) {
    const host::Container tag = body.tag(host::tagtype::DynamicsBody).data();
    // The tag's numbers are checked for finiteness only, with no size bound.
    for (const auto& [id, what] : {std::pair{host::bodytag::Density, "its density"},
                                   std::pair{host::bodytag::FollowPosition, "its position follow strength"},
                                   std::pair{host::bodytag::FollowRotation, "its rotation follow strength"}})
        if (!std::isfinite(tag.getFloat(id, 0.0))) return std::string(what) + " is not finite";
    // This is a stack, so a node's last child is examined first, and the "first fault" follows
    // that order. A descendant that is itself a body is skipped with its whole subtree;
    // bakeRefusal checks it on its own.
    std::vector<std::pair<host::Object, std::string>> pending{{body, ""}};
    while (!pending.empty()) {
        const auto [o, path] = pending.back();
        pending.pop_back();
        if (std::string f = ownFault(o); !f.empty())
            return path.empty() ? f : "its part \"" + o.name() + "\": " + f;
        for (host::Object child = o.firstChild(); child.alive(); child = child.next())
            if (!isBody(child)) pending.emplace_back(child, child.name());
    }
    return {};
}

// Visits objects in pre-order, siblings in turn, recursing once per level of nesting.
void collect(const host::Object& first, std::vector<host::Object>& out) {
    for (host::Object o = first; o.alive(); o = o.next()) {
        out.push_back(o);
        collect(o.firstChild(), out);
    }
}

} // namespace

std::optional<std::string> bakeRefusal(const host::Document& doc, const BakeSettings& settings) {
    std::vector<host::Object> objects;
    collect(doc.firstObject(), objects);
    double moving = 0.0;
    for (const host::Object& o : objects) {
        const host::Tag tag = o.tag(host::tagtype::DynamicsBody);
        if (!tag.alive()) continue;
        if (std::string f = bodyFault(o); !f.empty()) return "body \"" + o.name() + "\": " + f;
        // A missing Dynamic value reads as 1, so such a body counts as moving.
        if (tag.data().getInt(host::bodytag::Dynamic, 1) != 0) ++moving;
    }
    // As the bake counts them: the frame rate and substeps it will use.
    const double fps = settings.framesPerSecond > 0.0 ? settings.framesPerSecond : 30.0;
    const double frames = std::round(std::max(settings.seconds, 0.0) * fps);
    // The floors of 1 keep a scene without moving bodies from scoring zero. For example, 60 s at
    // 30 fps is 1800 frames; with 10 substeps and 3000 moving bodies that makes 5.4e7 body steps,
    // which is above 5e7, so the bake is refused.
    const double work = frames * std::max(settings.substeps, 1) * std::max(moving, 1.0);
    if (work > MostBodySteps)
        return numberText(frames) + " frames of " + std::to_string(std::max(settings.substeps, 1)) +
               " substeps for " + numberText(moving) + " bodies (" + numberText(work) +
               " body steps) is more than the " + numberText(MostBodySteps) +
               " a bake may take; shorten it, or lower the frame rate or the substeps";
    return std::nullopt;
}

} // namespace flumpet::scene
