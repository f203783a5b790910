/*
 * Deletes the listed nodes whose type is one the rig builders make, inside one undo group on the
 * active document, and then shows a status line.
 */
#include "commands/delete_command.h"

#include "host/ids.h"

#include <algorithm>
#include <array>

namespace flumpet {

void deleteListed(const host::Object& generator, const ListRef& list) {
    if (!list.present() || !generator.host()) return;
    // Only what the builders make; anything else that found its way into a list stays.
    static constexpr std::array<int32_t, 12> deletable{
        host::type::Connector,  host::type::Null,     host::type::Cube,         host::type::SubdivisionSurface,
        host::type::Spring,     host::tagtype::Protection, host::type::Sphere,  host::type::Cylinder,
        host::tagtype::DynamicsBody, host::tagtype::Constraint, host::type::Tracer, host::type::Polygon};
    host::Host& host = *generator.host();
    const host::Document doc = host::activeDocument(host);
    doc.startUndo();
    for (int32_t i = 0; i < list.count(); ++i) {
        const host::Node node = list.at(i, doc);
        // Dead entries and entries of other types are skipped without a record; each deleted node
        // is recorded for undo before it is removed and freed.
        if (!node.alive() || std::find(deletable.begin(), deletable.end(), node.type()) == deletable.end()) continue;
        doc.addUndo(host::undo::DeleteObject, node);
        node.remove();
        node.free();
    }
    doc.endUndo();
    host.statusText("Flumpet: Deleted!");
}

} // namespace flumpet
