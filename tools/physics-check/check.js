// Builds a rig from the glTF physics extensions alone (KHR_physics_rigid_bodies and
// KHR_implicit_shapes) in a second physics engine, lets it fall onto a ground plane for a few
// seconds, and reports whether every value stayed finite and every joint held together.
//
//   node check.js rig.glb [--seconds 3]
//
// Prints one JSON object; exits 1 when a value is not finite or a joint's two anchors came more
// than 2 % of the character's height apart, 2 when the file cannot be read.
'use strict';
const fs = require('fs');
const RAPIER = require('@dimforge/rapier3d-compat');

const ApartShare = 0.02;

// --- Reading the file -------------------------------------------------------------------------

function readGltf(path) {
    const bytes = fs.readFileSync(path);
    if (bytes.readUInt32LE(0) !== 0x46546c67) return { json: JSON.parse(bytes.toString('utf8')), bin: null };
    let offset = 12, json = null, bin = null;
    while (offset < bytes.length) {
        const length = bytes.readUInt32LE(offset), type = bytes.readUInt32LE(offset + 4);
        const chunk = bytes.subarray(offset + 8, offset + 8 + length);
        if (type === 0x4e4f534a) json = JSON.parse(chunk.toString('utf8'));
        else if (type === 0x004e4942) bin = chunk;
        offset += 8 + length;
    }
    return { json, bin };
}

function bufferBytes(gltf, index) {
    const buffer = gltf.json.buffers[index];
    if (buffer.uri === undefined) return gltf.bin;
    const comma = buffer.uri.indexOf(',');
    return Buffer.from(buffer.uri.slice(comma + 1), 'base64');
}

/// The float VEC3 points of an accessor.
function points(gltf, accessorIndex) {
    const a = gltf.json.accessors[accessorIndex];
    const view = gltf.json.bufferViews[a.bufferView];
    const bytes = bufferBytes(gltf, view.buffer);
    const start = (view.byteOffset || 0) + (a.byteOffset || 0);
    const stride = view.byteStride || 12;
    const out = [];
    for (let i = 0; i < a.count; ++i) {
        const at = start + i * stride;
        out.push([bytes.readFloatLE(at), bytes.readFloatLE(at + 4), bytes.readFloatLE(at + 8)]);
    }
    return out;
}

// --- Affine matrices: { m: 3x3 rows, t: [x, y, z] } ------------------------------------------

function quatToMatrix([x, y, z, w]) {
    return [
        [1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)],
        [2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)],
        [2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)],
    ];
}
function matrixToQuat(m) {
    const trace = m[0][0] + m[1][1] + m[2][2];
    let q;
    if (trace > 0) {
        const s = Math.sqrt(trace + 1) * 2;
        q = [(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, s / 4];
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const s = Math.sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = [s / 4, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s];
    } else if (m[1][1] > m[2][2]) {
        const s = Math.sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = [(m[0][1] + m[1][0]) / s, s / 4, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s];
    } else {
        const s = Math.sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = [(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, s / 4, (m[1][0] - m[0][1]) / s];
    }
    const l = Math.hypot(...q);
    return q.map((c) => c / l);
}
const apply = (a, p) => [0, 1, 2].map((r) => a.m[r][0] * p[0] + a.m[r][1] * p[1] + a.m[r][2] * p[2] + a.t[r]);
const turn = (a, p) => [0, 1, 2].map((r) => a.m[r][0] * p[0] + a.m[r][1] * p[1] + a.m[r][2] * p[2]);
function multiply(a, b) {
    const m = [0, 1, 2].map((r) => [0, 1, 2].map((c) => a.m[r][0] * b.m[0][c] + a.m[r][1] * b.m[1][c] + a.m[r][2] * b.m[2][c]));
    return { m, t: apply(a, b.t) };
}
function inverse(a) {
    const [[a0, a1, a2], [b0, b1, b2], [c0, c1, c2]] = a.m;
    const det = a0 * (b1 * c2 - b2 * c1) - a1 * (b0 * c2 - b2 * c0) + a2 * (b0 * c1 - b1 * c0);
    const m = [
        [(b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det, (a1 * b2 - a2 * b1) / det],
        [(b2 * c0 - b0 * c2) / det, (a0 * c2 - a2 * c0) / det, (a2 * b0 - a0 * b2) / det],
        [(b0 * c1 - b1 * c0) / det, (a1 * c0 - a0 * c1) / det, (a0 * b1 - a1 * b0) / det],
    ];
    const t = turn({ m }, a.t).map((v) => -v);
    return { m, t };
}
function localOf(node) {
    if (node.matrix) {
        const k = node.matrix;
        return { m: [[k[0], k[4], k[8]], [k[1], k[5], k[9]], [k[2], k[6], k[10]]], t: [k[12], k[13], k[14]] };
    }
    const r = quatToMatrix(node.rotation || [0, 0, 0, 1]);
    const s = node.scale || [1, 1, 1];
    return { m: r.map((row) => row.map((v, c) => v * s[c])), t: node.translation || [0, 0, 0] };
}
/// The rotation and translation of an affine matrix, its axes' lengths taken out.
function rigidOf(a) {
    const columns = [0, 1, 2].map((c) => [a.m[0][c], a.m[1][c], a.m[2][c]]);
    const lengths = columns.map((v) => Math.hypot(...v) || 1);
    const m = [0, 1, 2].map((r) => [0, 1, 2].map((c) => a.m[r][c] / lengths[c]));
    return { rigid: { m, t: a.t.slice() }, scale: lengths };
}

// --- Building the rig ---------------------------------------------------------------------------

function extensionOf(node) {
    return (node.extensions && node.extensions.KHR_physics_rigid_bodies) || {};
}

async function main() {
    const args = process.argv.slice(2);
    const file = args.find((a) => !a.startsWith('--'));
    const secondsAt = args.indexOf('--seconds');
    const seconds = secondsAt >= 0 ? Number(args[secondsAt + 1]) : 3;
    if (!file) {
        console.error('usage: node check.js FILE.glb|FILE.gltf [--seconds S]');
        process.exit(2);
    }
    const gltf = readGltf(file);
    const nodes = gltf.json.nodes || [];
    const shapes = ((gltf.json.extensions || {}).KHR_implicit_shapes || {}).shapes || [];
    const top = (gltf.json.extensions || {}).KHR_physics_rigid_bodies || {};
    const materials = top.physicsMaterials || [];
    const jointDescriptions = top.physicsJoints || [];

    const parent = new Array(nodes.length).fill(-1);
    nodes.forEach((n, i) => (n.children || []).forEach((c) => (parent[c] = i)));
    const world = new Array(nodes.length);
    const worldOf = (i) => {
        if (!world[i]) world[i] = parent[i] < 0 ? localOf(nodes[i]) : multiply(worldOf(parent[i]), localOf(nodes[i]));
        return world[i];
    };
    const ownerOf = (i) => {
        for (let n = i; n >= 0; n = parent[n]) if (extensionOf(nodes[n]).motion) return n;
        return -1;
    };

    await RAPIER.init();
    const rapier = new RAPIER.World({ x: 0, y: -9.81, z: 0 });
    // Small steps, as the bake takes: at 1/120 s the light neck body beside the head lets its joint
    // stretch several times as far.
    rapier.timestep = 1 / 240;
    // As many solver iterations as the rig's own bake gives Bullet.
    rapier.numSolverIterations = 10;

    // Bodies: every node with a motion, placed where the node stands.
    const bodies = new Map();
    nodes.forEach((n, i) => {
        const motion = extensionOf(n).motion;
        if (!motion) return;
        const { rigid } = rigidOf(worldOf(i));
        const q = matrixToQuat(rigid.m);
        const kinematic = motion.isKinematic || motion.mass === 0;
        const desc = (kinematic ? RAPIER.RigidBodyDesc.kinematicPositionBased() : RAPIER.RigidBodyDesc.dynamic())
            .setTranslation(...rigid.t)
            .setRotation({ x: q[0], y: q[1], z: q[2], w: q[3] });
        if (!kinematic && motion.mass !== undefined) {
            const c = motion.centerOfMass || [0, 0, 0];
            const d = motion.inertiaDiagonal || [0, 0, 0];
            const o = motion.inertiaOrientation || [0, 0, 0, 1];
            desc.setAdditionalMassProperties(motion.mass, { x: c[0], y: c[1], z: c[2] }, { x: d[0], y: d[1], z: d[2] },
                                             { x: o[0], y: o[1], z: o[2], w: o[3] });
        }
        bodies.set(i, { node: i, rigid, body: rapier.createRigidBody(desc) });
    });
    const fixed = rapier.createRigidBody(RAPIER.RigidBodyDesc.fixed());

    // Colliders, placed in their body's frame; the body's mass comes from its motion alone.
    const worldPoints = [];
    let colliders = 0;
    nodes.forEach((n, i) => {
        const collider = extensionOf(n).collider;
        if (!collider || !collider.geometry) return;
        const owner = ownerOf(i);
        const frame = owner >= 0 ? bodies.get(owner).rigid : { m: [[1, 0, 0], [0, 1, 0], [0, 0, 1]], t: [0, 0, 0] };
        const inBody = multiply(inverse(frame), worldOf(i));
        const { rigid, scale } = rigidOf(inBody);
        let desc = null;
        const g = collider.geometry;
        if (g.node !== undefined) {
            const source = nodes[g.node];
            const toBody = multiply(inverse(frame), worldOf(g.node));
            const cloud = [];
            for (const primitive of gltf.json.meshes[source.mesh].primitives)
                for (const p of points(gltf, primitive.attributes.POSITION)) {
                    cloud.push(...apply(toBody, p));
                    worldPoints.push(apply(worldOf(g.node), p));
                }
            desc = RAPIER.ColliderDesc.convexHull(new Float32Array(cloud));
        } else {
            const shape = shapes[g.shape];
            const s = shape[shape.type];
            const q = matrixToQuat(rigid.m);
            const at = (d) => d.setTranslation(...rigid.t).setRotation({ x: q[0], y: q[1], z: q[2], w: q[3] });
            const across = Math.max(scale[0], scale[2]);
            if (shape.type === 'box') desc = at(RAPIER.ColliderDesc.cuboid(...s.size.map((v, k) => (v * scale[k]) / 2)));
            else if (shape.type === 'sphere') desc = at(RAPIER.ColliderDesc.ball(s.radius * Math.max(...scale)));
            else if (shape.type === 'cylinder') {
                const half = (s.height * scale[1]) / 2, top = s.radiusTop * across, bottom = s.radiusBottom * across;
                if (top === bottom) desc = at(RAPIER.ColliderDesc.cylinder(half, top));
                else {
                    // A cone or a cut cone: the hull of its two end circles.
                    const cloud = [];
                    for (let k = 0; k < 24; ++k) {
                        const a = (2 * Math.PI * k) / 24;
                        for (const [r, y] of [[top, half], [bottom, -half]])
                            cloud.push(...apply(rigid, [r * Math.cos(a), y, r * Math.sin(a)]));
                    }
                    desc = RAPIER.ColliderDesc.convexHull(new Float32Array(cloud));
                }
            }
            const w = rigidOf(worldOf(i)).rigid;
            const extent = shape.type === 'box' ? Math.max(...s.size) / 2 : Math.max(s.radius || 0, s.radiusTop || 0, s.radiusBottom || 0, (s.height || 0) / 2);
            worldPoints.push(w.t.map((v) => v - extent), w.t.map((v) => v + extent));
        }
        if (!desc) return;
        const material = materials[collider.physicsMaterial] || {};
        desc.setDensity(0).setFriction(material.dynamicFriction ?? 0.5).setRestitution(material.restitution ?? 0);
        rapier.createCollider(desc, owner >= 0 ? bodies.get(owner).body : fixed);
        ++colliders;
    });

    // The character's size and a ground plane just under it.
    const low = [0, 1, 2].map((k) => Math.min(...worldPoints.map((p) => p[k])));
    const high = [0, 1, 2].map((k) => Math.max(...worldPoints.map((p) => p[k])));
    const height = Math.max(...[0, 1, 2].map((k) => high[k] - low[k]));
    rapier.createCollider(RAPIER.ColliderDesc.cuboid(100, 1, 100).setTranslation(0, low[1] - 1 - 0.001 * height, 0).setFriction(0.8),
                          fixed);

    // Joints: each holds its two frames together; anchors are the frames' places in their bodies.
    const joints = [];
    nodes.forEach((n, i) => {
        const joint = extensionOf(n).joint;
        if (!joint) return;
        const a = ownerOf(i), b = ownerOf(joint.connectedNode);
        if (a < 0 || b < 0 || a === b) return;
        const anchorA = apply(inverse(bodies.get(a).rigid), worldOf(i).t);
        const anchorB = apply(inverse(bodies.get(b).rigid), worldOf(joint.connectedNode).t);
        const v = (p) => ({ x: p[0], y: p[1], z: p[2] });
        const data = RAPIER.JointData.spherical(v(anchorA), v(anchorB));
        rapier.createImpulseJoint(data, bodies.get(a).body, bodies.get(b).body, true);
        joints.push({ name: n.name, a, b, anchorA, anchorB, description: jointDescriptions[joint.joint] });
    });

    const poseOf = (entry) => {
        const t = entry.body.translation(), r = entry.body.rotation();
        return { m: quatToMatrix([r.x, r.y, r.z, r.w]), t: [t.x, t.y, t.z] };
    };
    const steps = Math.round(seconds / rapier.timestep);
    let finite = true, worstGap = 0, worstJoint = '';
    for (let s = 1; s <= steps; ++s) {
        rapier.step();
        if (s % 8 !== 0 && s !== steps) continue;
        for (const entry of bodies.values()) {
            const p = poseOf(entry);
            if (![...p.t, ...p.m.flat()].every(Number.isFinite)) finite = false;
        }
        for (const j of joints) {
            const gap = Math.hypot(...[0, 1, 2].map((k) => apply(poseOf(bodies.get(j.a)), j.anchorA)[k] - apply(poseOf(bodies.get(j.b)), j.anchorB)[k]));
            if (!(gap <= worstGap)) {
                worstGap = gap;
                worstJoint = j.name;
            }
        }
    }
    const lowest = Math.min(...[...bodies.values()].map((e) => poseOf(e).t[1]));
    const report = {
        bodies: bodies.size, colliders, joints: joints.length, seconds, height,
        worstJointGap: worstGap, worstJoint, gapLimit: ApartShare * height, finite,
        lowestBodyAboveGround: lowest - low[1],
    };
    console.log(JSON.stringify(report));
    process.exit(finite && Number.isFinite(worstGap) && worstGap <= ApartShare * height && bodies.size > 0 ? 0 : 1);
}

main().catch((e) => {
    console.error(e && e.stack ? e.stack : String(e));
    process.exit(2);
});
