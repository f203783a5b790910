// Builds a rig from the glTF physics extensions alone (KHR_physics_rigid_bodies and
// KHR_implicit_shapes) in a second physics engine: bodies, hulls and shapes, joints with their
// limits and drives. Lets it fall onto a ground plane for a few seconds, and reports whether every
// value stayed finite, every joint held together and within its limits, and where each body came
// to rest.
//
//   node check.js rig.glb [--seconds 3]
//
// Prints one JSON object; exits 1 when a value is not finite, a joint's two anchors came more
// than 2 % of the character's height apart or a joint went past its limits by more than 0.2 rad
// (the tolerances of the rig's own stability report), 2 when the file cannot be read.
'use strict';
const fs = require('fs');
const RAPIER = require('@dimforge/rapier3d-compat');

const ApartShare = 0.02;
const AngleTolerance = 0.2;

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

// --- Joints -------------------------------------------------------------------------------------

const sameAxes = (limit, kind, axes) => JSON.stringify(limit[kind] || []) === JSON.stringify(axes);

/// What a joint's limits amount to: which of the engine's axes are locked (0 in both directions),
/// which have ranges, and how to measure how far past them the joint went. The engine's axes are
/// linear X, Y, Z (0-2) and angular X, Y, Z (3-5) of the attachment frame.
function jointKind(limits) {
    const kind = { locked: 0, ranges: [], held: false, hinge: null, cone: null, twist: null, euler: [], stiff: false };
    for (const l of limits) {
        const min = l.min ?? -Infinity, max = l.max ?? Infinity;
        const closed = max === 0 && (l.min === undefined || min === 0);
        if (l.linearAxes) {
            if (sameAxes(l, 'linearAxes', [0, 1, 2]) && closed) kind.held = true;
            for (const axis of l.linearAxes)
                if (closed) kind.locked |= 1 << axis;
                else kind.ranges.push([axis, min, max]);
            continue;
        }
        const axes = l.angularAxes;
        if (sameAxes(l, 'angularAxes', [0, 1]) && closed) kind.hinge = kind.hinge || { min: -Infinity, max: Infinity };
        else if (sameAxes(l, 'angularAxes', [2])) kind.about = { min, max };
        else if (sameAxes(l, 'angularAxes', [1, 2])) kind.cone = max;
        else if (sameAxes(l, 'angularAxes', [0]) && !kind.cone) kind.twist = { min, max };
        else if (axes.length === 3 && closed) kind.stiff = true;
        if (axes.length === 1 && !(min === 0 && max === 0)) kind.euler[axes[0]] = { min, max };
        for (const axis of axes)
            if (closed) kind.locked |= 1 << (3 + axis);
            else kind.ranges.push([3 + axis, min, max]);
    }
    if (kind.hinge) {
        // The engine's hinge turns about one axis, its range set apart; the others stay locked.
        if (kind.about) kind.hinge = kind.about;
        kind.ranges = kind.about ? [[3, kind.about.min, kind.about.max]] : [];
        kind.locked = 0;
    }
    if (kind.cone === null && kind.twist) kind.cone = Infinity;
    if (kind.cone !== null && !kind.twist && kind.euler[0]) kind.twist = kind.euler[0];
    if (kind.cone !== null && Number.isFinite(kind.cone)) kind.ranges = kind.ranges.map((range) => insideCone(kind.cone, range));
    return kind;
}

/// The engine has no cone-and-twist joint: it limits each angular axis on its own, by the
/// quaternion's part on that axis (sin of half the angle). A cone and twist become the limits
/// inside them: a swing between the two axes stays within the cone, and the twist, which the
/// engine measures smaller the further the bone swings (cos of half the swing), stays within its
/// range even at the cone's edge. Stricter than the file near the rest pose; never looser.
function insideCone(cone, [axis, min, max]) {
    const half = Math.min(cone, Math.PI) / 2;
    const narrowed = (angle, scale) => 2 * Math.asin(Math.max(-1, Math.min(1, Math.sin(Math.max(-Math.PI, Math.min(Math.PI, angle)) / 2) * scale)));
    if (axis === 4 || axis === 5) return [axis, -narrowed(cone, Math.SQRT1_2), narrowed(cone, Math.SQRT1_2)];
    if (axis === 3) return [axis, narrowed(min, Math.cos(half)), narrowed(max, Math.cos(half))];
    return [axis, min, max];
}

const beyond = (value, min, max) => (value < min ? min - value : value > max ? value - max : 0);
const angleBetween = (u, w) => Math.atan2(Math.hypot(u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]), u[0] * w[0] + u[1] * w[1] + u[2] * w[2]);

/// How far past its limits a joint is, in radians, measured as the rig's own report measures it:
/// `turn` is B's attachment frame seen from A's.
function limitExcess(kind, turn) {
    const column = (c) => [turn[0][c], turn[1][c], turn[2][c]];
    const x = column(0), y = column(1), z = column(2);
    if (kind.hinge) {
        const about = Math.atan2(x[1], x[0]);
        return angleBetween(z, [0, 0, 1]) + beyond(about, kind.hinge.min, kind.hinge.max);
    }
    if (kind.cone !== null) {
        // The swing of the bone (X) out of the cone, and the twist about it beyond its range.
        const swing = angleBetween(x, [1, 0, 0]);
        const axis = [0, -x[2], x[1]], length = Math.hypot(...axis);
        const unswung = length > 1e-9 ? turnBy(axis.map((c) => c / length), -swing, y) : y;
        const twist = Math.atan2(unswung[2], unswung[1]);
        const t = kind.twist || { min: -Infinity, max: Infinity };
        return Math.max(beyond(swing, 0, kind.cone), beyond(twist, t.min, t.max));
    }
    if (kind.stiff) return Math.acos(Math.min(1, Math.max(-1, (turn[0][0] + turn[1][1] + turn[2][2] - 1) / 2)));
    // Angles about X, Y and Z, each within its range.
    const ay = Math.asin(Math.max(-1, Math.min(1, -turn[2][0])));
    const ax = Math.atan2(turn[2][1], turn[2][2]), az = Math.atan2(turn[1][0], turn[0][0]);
    return Math.max(0, ...[ax, ay, az].map((angle, k) => (kind.euler[k] ? beyond(angle, kind.euler[k].min, kind.euler[k].max) : 0)));
}

/// A vector turned by an angle about a unit axis.
function turnBy(axis, angle, p) {
    const c = Math.cos(angle), s = Math.sin(angle), d = axis[0] * p[0] + axis[1] * p[1] + axis[2] * p[2];
    const cross = [axis[1] * p[2] - axis[2] * p[1], axis[2] * p[0] - axis[0] * p[2], axis[0] * p[1] - axis[1] * p[0]];
    return [0, 1, 2].map((k) => p[k] * c + cross[k] * s + axis[k] * d * (1 - c));
}

function quatMultiply([ax, ay, az, aw], [bx, by, bz, bw]) {
    return [aw * bx + ax * bw + ay * bz - az * by, aw * by - ax * bz + ay * bw + az * bx, aw * bz + ax * by - ay * bx + az * bw,
            aw * bw - ax * bx - ay * by - az * bz];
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

    // Bodies: every node with a motion, at the node's place. Each starts unturned, its colliders
    // and mass turned instead: the engine's joints take one axis for both bodies, which is then
    // the same axis in both.
    const bodies = new Map();
    const unturned = [[1, 0, 0], [0, 1, 0], [0, 0, 1]];
    nodes.forEach((n, i) => {
        const motion = extensionOf(n).motion;
        if (!motion) return;
        const placed = worldOf(i);
        const { rigid } = rigidOf(placed);
        const frame = { m: unturned, t: rigid.t.slice() };
        const kinematic = motion.isKinematic || motion.mass === 0;
        const desc = (kinematic ? RAPIER.RigidBodyDesc.kinematicPositionBased() : RAPIER.RigidBodyDesc.dynamic()).setTranslation(...frame.t);
        if (!kinematic && motion.mass !== undefined) {
            // The centre is in the node's space, its scale included; the inertia's axes turn with the node.
            const c = turn(placed, motion.centerOfMass || [0, 0, 0]);
            const d = motion.inertiaDiagonal || [0, 0, 0];
            const o = quatMultiply(matrixToQuat(rigid.m), motion.inertiaOrientation || [0, 0, 0, 1]);
            desc.setAdditionalMassProperties(motion.mass, { x: c[0], y: c[1], z: c[2] }, { x: d[0], y: d[1], z: d[2] },
                                             { x: o[0], y: o[1], z: o[2], w: o[3] });
        }
        bodies.set(i, { node: i, name: n.name, rigid: frame, body: rapier.createRigidBody(desc) });
    });
    const fixed = rapier.createRigidBody(RAPIER.RigidBodyDesc.fixed());

    // Colliders, placed in their body's frame; the body's mass comes from its motion alone.
    const worldPoints = [];
    let colliders = 0;
    nodes.forEach((n, i) => {
        const collider = extensionOf(n).collider;
        if (!collider || !collider.geometry) return;
        const owner = ownerOf(i);
        const frame = owner >= 0 ? bodies.get(owner).rigid : { m: unturned, t: [0, 0, 0] };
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
    const groundTop = low[1] - 0.001 * height;
    rapier.createCollider(RAPIER.ColliderDesc.cuboid(100, 1, 100).setTranslation(0, groundTop - 1, 0).setFriction(0.8), fixed);

    // Joints: the two attachment frames in their bodies (or in the world, where no motion carries
    // the node), with the limits and drives of their description.
    const joints = [];
    let drives = 0;
    nodes.forEach((n, i) => {
        const joint = extensionOf(n).joint;
        if (!joint) return;
        const a = ownerOf(i), b = ownerOf(joint.connectedNode);
        if (b < 0 || a === b) return;
        const description = jointDescriptions[joint.joint] || {};
        const frameA = rigidOf(worldOf(i)).rigid, frameB = rigidOf(worldOf(joint.connectedNode)).rigid;
        const placeA = a >= 0 ? bodies.get(a).rigid : { m: unturned, t: [0, 0, 0] };
        const inA = multiply(inverse(placeA), frameA), inB = multiply(inverse(bodies.get(b).rigid), frameB);
        const kind = jointKind(description.limits || []);
        const column = (m, c) => [m[0][c], m[1][c], m[2][c]];
        const v = (p) => ({ x: p[0], y: p[1], z: p[2] });
        let data;
        if (kind.hinge) data = RAPIER.JointData.revolute(v(inA.t), v(inB.t), v(column(frameA.m, 2)));
        else data = RAPIER.JointData.generic(v(inA.t), v(inB.t), v(column(frameA.m, 0)), kind.locked);
        const made = rapier.createImpulseJoint(data, a >= 0 ? bodies.get(a).body : fixed, bodies.get(b).body, true);
        made.setContactsEnabled(joint.enableCollision === true);
        for (const [axis, min, max] of kind.ranges) made.rawSet.jointSetLimits(made.handle, axis, min, max);
        for (const d of description.drives || []) {
            const axis = (d.type === 'linear' ? 0 : 3) + d.axis;
            made.rawSet.jointConfigureMotorModel(made.handle, axis, d.mode === 'acceleration' ? RAPIER.MotorModel.AccelerationBased : RAPIER.MotorModel.ForceBased);
            made.rawSet.jointConfigureMotor(made.handle, axis, d.positionTarget || 0, d.velocityTarget || 0, d.stiffness || 0, d.damping || 0);
            ++drives;
        }
        if (a >= 0 && kind.held) joints.push({ name: n.name, a, b, inA, inB, kind });
    });

    const poseOf = (entry) => {
        const t = entry.body.translation(), r = entry.body.rotation();
        return { m: quatToMatrix([r.x, r.y, r.z, r.w]), t: [t.x, t.y, t.z] };
    };
    const steps = Math.round(seconds / rapier.timestep);
    let finite = true, worstGap = 0, worstJoint = '', worstExcess = 0, worstLimitJoint = '';
    for (let s = 1; s <= steps; ++s) {
        rapier.step();
        if (s % 8 !== 0 && s !== steps) continue;
        for (const entry of bodies.values()) {
            const p = poseOf(entry);
            if (![...p.t, ...p.m.flat()].every(Number.isFinite)) finite = false;
        }
        for (const j of joints) {
            const worldA = multiply(poseOf(bodies.get(j.a)), j.inA), worldB = multiply(poseOf(bodies.get(j.b)), j.inB);
            const gap = Math.hypot(...[0, 1, 2].map((k) => worldA.t[k] - worldB.t[k]));
            if (!(gap <= worstGap)) {
                worstGap = gap;
                worstJoint = j.name;
            }
            const excess = limitExcess(j.kind, multiply(inverse(worldA), worldB).m);
            if (!(excess <= worstExcess)) {
                worstExcess = excess;
                worstLimitJoint = j.name;
            }
        }
    }
    const rest = {};
    for (const entry of bodies.values()) rest[entry.name] = poseOf(entry).t[1] - groundTop;
    const lowest = Math.min(...Object.values(rest));
    const report = {
        bodies: bodies.size, colliders, joints: joints.length, drives, seconds, height,
        worstJointGap: worstGap, worstJoint, gapLimit: ApartShare * height,
        worstLimitExcess: worstExcess, worstLimitJoint, limitTolerance: AngleTolerance, finite,
        lowestBodyAboveGround: lowest, restHeights: rest,
    };
    console.log(JSON.stringify(report));
    const holds = Number.isFinite(worstGap) && worstGap <= ApartShare * height && Number.isFinite(worstExcess) && worstExcess <= AngleTolerance;
    process.exit(finite && holds && bodies.size > 0 ? 0 : 1);
}

main().catch((e) => {
    console.error(e && e.stack ? e.stack : String(e));
    process.exit(2);
});
