// The rig viewer: loads the rig the server hands out (/rig.glb), shows the skin, the colliders,
// the skeleton, the connectors with their limits and the springs, plays the baked fall, and lists
// the stability report and the bone mapping that the file carries in its extras.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

const query = new URLSearchParams(location.search);
const screenshot = query.has('screenshot');
if (screenshot) document.body.classList.add('screenshot');
/// A still picture for the screenshot: the canvas is swapped for its image once drawn.
const still = query.has('still');

const host = document.getElementById('view');
const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(window.devicePixelRatio);
host.appendChild(renderer.domElement);
const scene = new THREE.Scene();
scene.background = new THREE.Color(0x2b2d33);
scene.add(new THREE.HemisphereLight(0xffffff, 0x444455, 2.0));
const sun = new THREE.DirectionalLight(0xffffff, 1.5);
sun.position.set(2, 4, 3);
scene.add(sun);
const camera = new THREE.PerspectiveCamera(40, 1, 0.01, 1000);
const controls = new OrbitControls(camera, renderer.domElement);

const state = { ready: false, error: null };
const parts = { skins: [], colliders: [], bodies: new Map(), connectors: [], springs: [], skeletons: [] };
let mixer = null;
let duration = 0;
let playing = false;
let rigExtras = {};
let selected = null;

function resize() {
    const w = host.clientWidth || window.innerWidth, h = host.clientHeight || window.innerHeight;
    renderer.setSize(w, h);
    camera.aspect = w / h;
    camera.updateProjectionMatrix();
}
window.addEventListener('resize', resize);

/// The body a node belongs to: itself or its nearest ancestor that carries a dynamics body.
function bodyOf(node) {
    for (let n = node; n; n = n.parent) if (n.userData && n.userData.dynamicsBody) return n;
    return null;
}

function nodeByPath(root, path) {
    const name = String(path).split('/').pop();
    return root.getObjectByName(name) || null;
}

/// A connector's limits, drawn in its own frame: a hinge's range as an arc about Z; for the other
/// types the bone runs along Z, the swing as a cone about it and the twist as an arc.
function limitsShape(parameters, size) {
    const group = new THREE.Group();
    group.add(new THREE.AxesHelper(size));
    const material = new THREE.MeshBasicMaterial({ color: 0xffd040, transparent: true, opacity: 0.35, side: THREE.DoubleSide, depthWrite: false });
    const start = parameters.angle_start ?? 0, end = parameters.angle_end ?? 0;
    if (parameters.type === 0) {
        const arc = new THREE.Mesh(new THREE.CircleGeometry(size, 24, Math.min(start, end), Math.abs(end - start)), material);
        group.add(arc);
    } else {
        // Sides of one length whatever the angle, so a wide cone does not hide the character.
        const swing = Math.min(Math.abs(parameters.primary_angle ?? Math.PI / 4), Math.PI / 2);
        const depth = Math.max(size * Math.cos(swing), size * 0.02);
        const cone = new THREE.Mesh(new THREE.ConeGeometry(size * Math.sin(swing), depth, 24, 1, true), material);
        cone.geometry.translate(0, -depth / 2, 0);
        cone.geometry.rotateX(-Math.PI / 2); // apex at the joint, opening along +Z
        group.add(cone);
        const half = Math.abs(end - start) / 2;
        const twist = new THREE.Mesh(new THREE.CircleGeometry(size * 0.5, 24, -half, 2 * half),
            new THREE.MeshBasicMaterial({ color: 0x60c0ff, transparent: true, opacity: 0.4, side: THREE.DoubleSide, depthWrite: false }));
        group.add(twist);
    }
    return group;
}

/// A plain shaded material in the file's colour: the physically based one the file asks for
/// takes seconds to compile and draw where the browser renders in software (headless, no GPU),
/// and a rig's colours need no more than light and shade.
function shaded(material) {
    return new THREE.MeshLambertMaterial({ color: material.color, map: material.map, name: material.name });
}

function classify(root, height) {
    root.traverse((o) => {
        const extras = o.userData || {};
        if (o.isSkinnedMesh) {
            parts.skins.push(o);
            // Its bounds would be found by moving every vertex with its bones, a second or more
            // for a million triangles: the character stays in the picture anyway.
            o.frustumCulled = false;
            o.material = shaded(o.material);
            o.material.transparent = true;
            o.material.opacity = 0.35;
            o.material.depthWrite = false;
            // Where the skin lies on a collider (a piece cut from it), the collider's colour
            // shows, not a speckle of the two.
            o.material.polygonOffset = true;
            o.material.polygonOffsetFactor = 2;
            o.material.polygonOffsetUnits = 2;
            const helper = new THREE.SkeletonHelper(o.skeleton.bones[0].parent || o.skeleton.bones[0]);
            helper.visible = false;
            scene.add(helper);
            parts.skeletons.push(helper);
        } else if (o.isMesh && o.name.endsWith('_collider')) {
            parts.colliders.push(o);
        }
        if (extras.dynamicsBody) parts.bodies.set(o.name, o);
        if (extras.kind === 'connector') {
            const shape = limitsShape(extras.parameters || {}, height * 0.04);
            o.add(shape);
            parts.connectors.push({ node: o, shape });
        }
        if (extras.kind === 'spring') {
            const geometry = new THREE.BufferGeometry().setFromPoints([new THREE.Vector3(), new THREE.Vector3(), new THREE.Vector3()]);
            const line = new THREE.Line(geometry, new THREE.LineBasicMaterial({ color: 0x70ff90 }));
            line.frustumCulled = false;
            scene.add(line);
            const p = extras.parameters || {};
            parts.springs.push({ node: o, line, a: nodeByPath(root, p.object_a), b: nodeByPath(root, p.object_b) });
        }
    });
    // Colliders solid in their own colour under a ghost of the skin. Both sides drawn: a piece
    // cut from an open surface shows its inside, and would look like a wedge with it culled.
    for (const c of parts.colliders) {
        c.material = shaded(c.material);
        c.material.side = THREE.DoubleSide;
    }
}

function updateSprings() {
    const p = new THREE.Vector3();
    for (const s of parts.springs) {
        const positions = s.line.geometry.attributes.position;
        const points = [s.a, s.node, s.b].map((n) => (n ? n.getWorldPosition(p).clone() : s.node.getWorldPosition(p).clone()));
        points.forEach((q, i) => positions.setXYZ(i, q.x, q.y, q.z));
        positions.needsUpdate = true;
    }
}

function seek(t) {
    const time = Math.max(0, Math.min(duration, t));
    if (mixer) mixer.setTime(time);
    scene.updateMatrixWorld(true);
    updateSprings();
    document.getElementById('time').value = time;
    document.getElementById('time-text').textContent = `${time.toFixed(2)} s`;
    return time;
}

function select(names) {
    if (selected) for (const m of selected) m.material.emissive?.setHex(0x000000);
    selected = [];
    for (const name of names) {
        const body = parts.bodies.get(name);
        if (!body) continue;
        body.traverse((o) => { if (parts.colliders.includes(o) && bodyOf(o) === body) selected.push(o); });
    }
    for (const m of selected) m.material.emissive?.setHex(0x884400);
    state.selected = names.filter((n) => parts.bodies.has(n));
    const body = parts.bodies.get(names[0]);
    const box = document.getElementById('selected');
    if (!body) { box.textContent = 'click a collider'; return; }
    const rows = bodyParameters(body).map(([k, v]) => `<tr><td>${k}</td><td>${v}</td></tr>`);
    box.innerHTML = `<b>${body.name}</b><table>${rows.join('')}</table>`;
}

/// The volume a closed collider mesh holds (m³), from the signed tetrahedra of its triangles.
function volumeOf(mesh) {
    const g = mesh.geometry, p = g.attributes.position.array, index = g.index ? g.index.array : null;
    const count = index ? index.length : p.length / 3;
    const s = mesh.matrixWorld.clone();
    s.setPosition(0, 0, 0);
    const scale = Math.abs(s.determinant());
    let v = 0;
    for (let t = 0; t < count; t += 3) {
        const a = 3 * (index ? index[t] : t), b = 3 * (index ? index[t + 1] : t + 1), c = 3 * (index ? index[t + 2] : t + 2);
        v += p[a] * (p[b + 1] * p[c + 2] - p[b + 2] * p[c + 1]) - p[a + 1] * (p[b] * p[c + 2] - p[b + 2] * p[c])
            + p[a + 2] * (p[b] * p[c + 1] - p[b + 1] * p[c]);
    }
    return Math.abs(v / 6) * scale;
}

/// A body's parameters as an artist reads them: named, in units, follow strengths in percent, and
/// the mass its density gives the collider's volume.
function bodyParameters(body) {
    const p = body.userData.dynamicsBody;
    const number = (v, digits = 3) => +Number(v).toFixed(digits);
    const colliders = parts.colliders.filter((c) => bodyOf(c) === body);
    const volume = colliders.reduce((sum, c) => sum + volumeOf(c), 0);
    const rows = [];
    if (p.density !== undefined) {
        rows.push(['mass', `${number(p.density * volume, 2)} kg`]);
        rows.push(['density', `${number(p.density, 1)} kg/m³`]);
    }
    if (p.follow_position !== undefined) rows.push(['follow position', `${number(p.follow_position, 1)} %`]);
    if (p.follow_rotation !== undefined) rows.push(['follow rotation', `${number(p.follow_rotation, 1)} %`]);
    if (p.rotation_mass !== undefined) rows.push(['rotation mass', number(p.rotation_mass)]);
    if (p.friction !== undefined) rows.push(['friction', number(p.friction)]);
    if (p.elasticity !== undefined) rows.push(['elasticity', number(p.elasticity)]);
    const shown = new Set(['density', 'follow_position', 'follow_rotation', 'rotation_mass', 'friction', 'elasticity']);
    for (const [k, v] of Object.entries(p)) if (!shown.has(k)) rows.push([k.replaceAll('_', ' '), typeof v === 'number' ? number(v, 4) : v]);
    return rows;
}

function showReport(lines, fps) {
    const list = document.getElementById('report');
    list.innerHTML = '';
    for (const line of lines) {
        const li = document.createElement('li');
        li.textContent = line;
        const names = [...line.matchAll(/"([^"]+)"/g)].map((m) => m[1].replace(/_Connector$/, ''));
        const frame = line.match(/at frame (\d+)/);
        if (/UNSTABLE|unstable/.test(line)) li.className = 'unstable';
        else if (names.length) li.className = 'warning';
        if (names.length) li.addEventListener('click', () => { select(names); if (frame && fps) seek(Number(frame[1]) / fps); });
        list.appendChild(li);
    }
}

/// A point of the picture where a click lands on the body's collider first, in page pixels.
function pointOnBody(name) {
    const body = parts.bodies.get(name);
    if (!body) throw new Error(`no body "${name}"`);
    const canvas = renderer.domElement.getBoundingClientRect();
    const ray = new THREE.Raycaster(), p = new THREE.Vector3();
    for (const c of parts.colliders.filter((m) => bodyOf(m) === body)) {
        const positions = c.geometry.attributes.position;
        const step = Math.max(1, Math.floor(positions.count / 200));
        const centre = new THREE.Box3().setFromObject(c).getCenter(new THREE.Vector3());
        for (let i = -step; i < positions.count; i += step) {
            // The collider's centre first, then points a little inside its surface.
            if (i < 0) p.copy(centre);
            else p.fromBufferAttribute(positions, i).applyMatrix4(c.matrixWorld).lerp(centre, 0.2);
            const ndc = p.clone().project(camera);
            if (Math.abs(ndc.x) > 1 || Math.abs(ndc.y) > 1) continue;
            ray.setFromCamera(new THREE.Vector2(ndc.x, ndc.y), camera);
            const hit = ray.intersectObjects(parts.colliders.filter((m) => m.visible), false)[0];
            if (hit && bodyOf(hit.object) === body)
                return [canvas.left + ((ndc.x + 1) / 2) * canvas.width, canvas.top + ((1 - ndc.y) / 2) * canvas.height];
        }
    }
    throw new Error(`"${name}" is hidden in this view`);
}

/// What an artist does, for scripted checks: hover a row of the mapping, click a body in the
/// picture, click a warning of the report. Each goes through the page's own event handlers.
function act(action) {
    const [verb, ...rest] = String(action).trim().split(/\s+/);
    const what = rest.join(' ');
    if (verb === 'hover') {
        const row = [...document.querySelectorAll('#mapping tr')].find((r) => r.dataset.slot === what);
        if (!row) throw new Error(`no slot "${what}" in the mapping`);
        row.dispatchEvent(new MouseEvent('mouseenter'));
    } else if (verb === 'click') {
        const [x, y] = pointOnBody(what);
        renderer.domElement.dispatchEvent(new MouseEvent('click', { clientX: x, clientY: y, bubbles: true }));
    } else if (verb === 'warning') {
        const line = document.querySelectorAll('#report li.warning')[Number(what) - 1];
        if (!line) throw new Error(`no warning ${what} in the report`);
        line.click();
    } else {
        throw new Error(`cannot "${action}": hover SLOT, click BODY or warning N`);
    }
    render();
    return describe();
}

function showMapping(rows) {
    const body = document.querySelector('#mapping tbody');
    body.innerHTML = '<tr><td>slot</td><td>joint</td><td>found by</td><td>confidence</td></tr>';
    const marker = new THREE.Mesh(new THREE.SphereGeometry(1, 12, 8), new THREE.MeshBasicMaterial({ color: 0xff40ff, depthTest: false }));
    marker.visible = false;
    marker.renderOrder = 10;
    scene.add(marker);
    for (const r of rows) {
        const tr = document.createElement('tr');
        tr.innerHTML = `<td>${r.slot}</td><td>${r.joint}</td><td>${r.found_by}</td><td>${r.confidence}</td>`;
        tr.addEventListener('mouseenter', () => {
            tr.classList.add('hover');
            const joint = scene.getObjectByName(r.joint);
            if (!joint) return;
            joint.getWorldPosition(marker.position);
            marker.scale.setScalar(state.height * 0.015);
            marker.visible = true;
            state.hovered = { slot: r.slot, joint: r.joint, marker: marker.position.toArray() };
            render();
        });
        tr.addEventListener('mouseleave', () => { tr.classList.remove('hover'); marker.visible = false; state.hovered = null; render(); });
        tr.dataset.slot = r.slot;
        body.appendChild(tr);
    }
}

/// The colliders' bounds as they are now (from each one's own box), the rest bounds without them.
function shownBox(restBox) {
    const box = new THREE.Box3();
    for (const c of parts.colliders) {
        if (!c.geometry.boundingBox) c.geometry.computeBoundingBox();
        box.union(c.geometry.boundingBox.clone().applyMatrix4(c.matrixWorld));
    }
    return box.isEmpty() ? restBox : box;
}

/// The camera on the rig as the picture shows it (a fallen figure is not framed standing); the
/// ground grid where the rig stood.
function frameCamera(view, restBox) {
    const rest = restBox.isEmpty() ? new THREE.Box3().setFromObject(scene) : restBox;
    const box = shownBox(rest);
    const center = box.getCenter(new THREE.Vector3());
    const size = rest.getSize(new THREE.Vector3()).length() || 1;
    const direction = { front: [0, 0.15, 1], side: [1, 0.15, 0], top: [0, 1, 0.001] }[view] || [0, 0.15, 1];
    camera.near = size / 200;
    camera.far = size * 50;
    // Far enough that the box's larger side across the view fits, with a margin.
    const extent = box.getSize(new THREE.Vector3()).max(new THREE.Vector3().setScalar(size * 0.3));
    const across = view === 'top' ? Math.max(extent.z, extent.x / camera.aspect) : Math.max(extent.y, Math.max(extent.x, extent.z) / camera.aspect);
    const distance = (0.6 * across) / Math.tan(THREE.MathUtils.degToRad(camera.fov / 2)) + Math.max(extent.x, extent.z) / 2;
    camera.position.copy(center).add(new THREE.Vector3(...direction).normalize().multiplyScalar(distance));
    camera.updateProjectionMatrix();
    controls.target.copy(center);
    controls.update();
    const grid = new THREE.GridHelper(size * 2, 20, 0x666677, 0x444450);
    grid.position.set(center.x, rest.min.y, center.z);
    scene.add(grid);
    return box;
}

/// What share of the picture the rig covers, and whether the colliders' colours show: read back
/// from the canvas, so a test can tell an empty frame from a drawn one.
function coverage() {
    const canvas = renderer.domElement;
    const copy = document.createElement('canvas');
    copy.width = canvas.width;
    copy.height = canvas.height;
    const context = copy.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const pixels = context.getImageData(0, 0, copy.width, copy.height).data;
    // The background as drawn (after colour management), from a corner the rig never fills.
    const [br, bgc, bb] = [pixels[0], pixels[1], pixels[2]];
    let covered = 0, coloured = 0;
    for (let i = 0; i < pixels.length; i += 16) { // every fourth pixel is enough
        const r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
        if (Math.abs(r - br) + Math.abs(g - bgc) + Math.abs(b - bb) > 30) covered++;
        if (Math.max(r, g, b) - Math.min(r, g, b) > 60) coloured++;
    }
    const samples = pixels.length / 16;
    return { covered: covered / samples, coloured: coloured / samples };
}

/// Headless Chromium composites a still WebGL canvas unreliably: the picture is handed over as an
/// image of the canvas instead.
function freezePicture() {
    const picture = new Image();
    picture.src = renderer.domElement.toDataURL('image/png');
    picture.style.display = 'block';
    host.replaceChildren(picture);
}

function describe() {
    const positions = {};
    const p = new THREE.Vector3();
    for (const [name, body] of parts.bodies) positions[name] = body.getWorldPosition(p).toArray();
    return {
        ready: state.ready, error: state.error, time: Number(document.getElementById('time').value),
        duration, height: state.height, skins: parts.skins.length, colliders: parts.colliders.length,
        bodies: parts.bodies.size, connectors: parts.connectors.length, springs: parts.springs.length,
        report: rigExtras.report || [], mapping: (rigExtras.mapping || []).length, positions, picture: coverage(),
        loadSeconds: state.loadSeconds, marks: state.marks,
        // Each file the page fetched: when asked for and when it had arrived (s), for profiling.
        files: performance.getEntriesByType('resource').map((e) => [e.name.split('/').pop(), e.startTime / 1000, e.responseEnd / 1000]),
        hovered: state.hovered || null,
        selected: state.selected || [], highlighted: [...new Set((selected || []).map((m) => bodyOf(m).name))],
        panel: Object.fromEntries([...document.querySelectorAll('#selected tr')].map((r) => [r.cells[0].textContent, r.cells[1].textContent])),
    };
}

function render() {
    renderer.render(scene, camera);
}

let last = performance.now();
function tick(now) {
    if (playing && duration > 0) {
        let t = Number(document.getElementById('time').value) + (now - last) / 1000;
        if (t > duration) t = 0;
        seek(t);
    }
    last = now;
    render();
    requestAnimationFrame(tick);
}

function wireControls() {
    const on = (id, f) => document.getElementById(id).addEventListener('input', (e) => { f(e.target); render(); });
    on('show-skin', (e) => parts.skins.forEach((s) => { s.visible = e.checked; }));
    on('skin-opacity', (e) => parts.skins.forEach((s) => { s.material.opacity = Number(e.value); }));
    on('show-colliders', (e) => parts.colliders.forEach((c) => { c.visible = e.checked; }));
    on('show-skeleton', (e) => parts.skeletons.forEach((s) => { s.visible = e.checked; }));
    on('show-connectors', (e) => parts.connectors.forEach((c) => { c.shape.visible = e.checked; }));
    on('show-springs', (e) => parts.springs.forEach((s) => { s.line.visible = e.checked; }));
    on('time', (e) => seek(Number(e.value)));
    document.getElementById('play').addEventListener('click', (e) => {
        playing = !playing;
        e.target.textContent = playing ? 'pause' : 'play';
    });
    const ray = new THREE.Raycaster();
    renderer.domElement.addEventListener('click', (e) => {
        const r = renderer.domElement.getBoundingClientRect();
        ray.setFromCamera(new THREE.Vector2(((e.clientX - r.left) / r.width) * 2 - 1, -((e.clientY - r.top) / r.height) * 2 + 1), camera);
        const hit = ray.intersectObjects(parts.colliders.filter((c) => c.visible), false)[0];
        const body = hit && bodyOf(hit.object);
        select(body ? [body.name] : []);
        render();
    });
}

let loaded;
window.flumpetViewer = {
    state, parts, seek: (t) => { const s = seek(t); render(); return s; }, select, describe, act,
    /// Settles with the page's state once the rig is drawn or could not be loaded.
    loaded: new Promise((resolve) => { loaded = resolve; }),
};

function publish() {
    loaded({ ready: state.ready, error: state.error });
}

/// Seconds since the page was requested at each step of the load, for the benchmark's profile.
const marks = {};
const mark = (name) => { marks[name] = Math.round(performance.now()) / 1000; };

async function load() {
    mark('started');
    const response = await fetch('rig.glb');
    if (!response.ok) throw new Error(`rig.glb: ${response.status}`);
    const bytes = await response.arrayBuffer();
    mark('fetched');
    const gltf = await new GLTFLoader().parseAsync(bytes, '');
    mark('parsed');
    scene.add(gltf.scene);
    rigExtras = (gltf.parser.json.extras && gltf.parser.json.extras.flumpet) || {};
    document.getElementById('title').textContent = rigExtras.source || 'Flumpet rig';
    gltf.scene.updateMatrixWorld(true);
    const box = new THREE.Box3();
    // The bounds from the accessors' own (the file gives them), the skin in its rest pose.
    gltf.scene.traverse((o) => {
        if (!o.isSkinnedMesh && !(o.isMesh && o.name.endsWith('_collider'))) return;
        if (!o.geometry.boundingBox) o.geometry.computeBoundingBox();
        box.union(o.geometry.boundingBox.clone().applyMatrix4(o.matrixWorld));
    });
    state.height = box.isEmpty() ? 1 : box.max.y - box.min.y;
    mark('measured');
    classify(gltf.scene, state.height);
    mark('classified');
    if (gltf.animations.length) {
        mixer = new THREE.AnimationMixer(gltf.scene);
        for (const clip of gltf.animations) { mixer.clipAction(clip).play(); duration = Math.max(duration, clip.duration); }
    }
    document.getElementById('time').max = duration;
    showReport(rigExtras.report || ['no bake in this file'], rigExtras.fps || 0);
    if (rigExtras.mapping) showMapping(rigExtras.mapping);
    wireControls();
    seek(Number(query.get('time') || 0));
    frameCamera(query.get('view') || 'front', box);
    mark('placed');
    renderer.compile(scene, camera);
    mark('compiled');
    render();
    // The first picture is only done once the GPU has drawn it: reading one pixel back waits for it.
    renderer.getContext().readPixels(0, 0, 1, 1, renderer.getContext().RGBA, renderer.getContext().UNSIGNED_BYTE, new Uint8Array(4));
    mark('drawn');
    // From the page's request to the rig on screen: what an artist waits for.
    state.loadSeconds = marks.drawn;
    state.marks = marks;
    state.ready = true;
    publish();
    if (still) freezePicture();
    else requestAnimationFrame(tick);
}

resize();
load().catch((error) => {
    state.error = String(error && error.message || error);
    document.getElementById('title').textContent = `cannot load the rig: ${state.error}`;
    publish();
});
