// The rig viewer: loads the rig the server hands out (/rig.glb), shows the skin, the colliders,
// the skeleton, the connectors with their limits and the springs, plays the baked fall, and lists
// the stability report and the bone mapping that the file carries in its extras.
import * as THREE from 'three';
import { GLTFLoader } from 'three/addons/loaders/GLTFLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

const query = new URLSearchParams(location.search);
const screenshot = query.has('screenshot');
if (screenshot) document.body.classList.add('screenshot');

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

function classify(root, height) {
    root.traverse((o) => {
        const extras = o.userData || {};
        if (o.isSkinnedMesh) {
            parts.skins.push(o);
            o.material = o.material.clone();
            o.material.transparent = true;
            o.material.opacity = 0.35;
            o.material.depthWrite = false;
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
    // A collider is untouched by the skin's transparency but stands out in its own colour.
    for (const c of parts.colliders) {
        c.material = c.material.clone();
        c.material.transparent = true;
        c.material.opacity = 0.75;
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
    const body = parts.bodies.get(names[0]);
    const box = document.getElementById('selected');
    if (!body) { box.textContent = 'click a collider'; return; }
    const rows = Object.entries(body.userData.dynamicsBody).map(([k, v]) => `<tr><td>${k.replaceAll('_', ' ')}</td><td>${typeof v === 'number' ? +v.toFixed(4) : v}</td></tr>`);
    box.innerHTML = `<b>${body.name}</b><table>${rows.join('')}</table>`;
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
        });
        tr.addEventListener('mouseleave', () => { tr.classList.remove('hover'); marker.visible = false; });
        body.appendChild(tr);
    }
}

function frameCamera(view) {
    const box = new THREE.Box3();
    for (const o of [...parts.skins, ...parts.colliders]) box.expandByObject(o);
    if (box.isEmpty()) box.setFromObject(scene);
    const center = box.getCenter(new THREE.Vector3());
    const size = box.getSize(new THREE.Vector3()).length() || 1;
    const direction = { front: [0, 0.15, 1], side: [1, 0.15, 0], top: [0, 1, 0.001] }[view] || [0, 0.15, 1];
    camera.near = size / 200;
    camera.far = size * 50;
    // Far enough that the box's larger side across the view fits, with a margin.
    const extent = box.getSize(new THREE.Vector3());
    const across = view === 'top' ? Math.max(extent.z, extent.x / camera.aspect) : Math.max(extent.y, Math.max(extent.x, extent.z) / camera.aspect);
    const distance = (0.6 * across) / Math.tan(THREE.MathUtils.degToRad(camera.fov / 2)) + Math.max(extent.x, extent.z) / 2;
    camera.position.copy(center).add(new THREE.Vector3(...direction).normalize().multiplyScalar(distance));
    camera.updateProjectionMatrix();
    controls.target.copy(center);
    controls.update();
    const grid = new THREE.GridHelper(size * 2, 20, 0x666677, 0x444450);
    grid.position.set(center.x, box.min.y, center.z);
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
        loadSeconds: state.loadSeconds,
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

function publish() {
    window.flumpetViewer = { state, parts, seek: (t) => { const s = seek(t); render(); return s; }, select, describe };
    const out = document.getElementById('flumpet-state');
    out.textContent = JSON.stringify(describe());
}

resize();
new GLTFLoader().load('rig.glb', (gltf) => {
    scene.add(gltf.scene);
    rigExtras = (gltf.parser.json.extras && gltf.parser.json.extras.flumpet) || {};
    document.getElementById('title').textContent = rigExtras.source || 'Flumpet rig';
    gltf.scene.updateMatrixWorld(true);
    const box = new THREE.Box3();
    gltf.scene.traverse((o) => { if (o.isSkinnedMesh || (o.isMesh && o.name.endsWith('_collider'))) box.expandByObject(o); });
    state.height = box.isEmpty() ? 1 : box.max.y - box.min.y;
    classify(gltf.scene, state.height);
    if (gltf.animations.length) {
        mixer = new THREE.AnimationMixer(gltf.scene);
        for (const clip of gltf.animations) { mixer.clipAction(clip).play(); duration = Math.max(duration, clip.duration); }
    }
    document.getElementById('time').max = duration;
    showReport(rigExtras.report || ['no bake in this file'], rigExtras.fps || 0);
    if (rigExtras.mapping) showMapping(rigExtras.mapping);
    wireControls();
    frameCamera(query.get('view') || 'front');
    seek(Number(query.get('time') || 0));
    render();
    // From the page's request to the rig on screen: what an artist waits for.
    state.loadSeconds = performance.now() / 1000;
    state.ready = true;
    publish();
    if (screenshot) freezePicture();
    else requestAnimationFrame(tick);
}, undefined, (error) => {
    state.error = String(error && error.message || error);
    document.getElementById('title').textContent = `cannot load the rig: ${state.error}`;
    publish();
});
