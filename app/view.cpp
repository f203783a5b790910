/*
 * Shows a rig in a browser page served over local HTTP: the page's files come from the viewer
 * folder and /rig.glb is the rig, read from a glTF file or exported from a scene file. With no
 * screenshot and no describe request the server runs until stopped. Otherwise the server runs on a
 * thread while a headless browser loads the page and either saves a screenshot or prints the
 * page's description after running the given actions, and the server is stopped on every way out.
 */
#include "view.h"

#include "gltf_export.h"
#include "object_paths.h"
#include "session.h"
#include "view_browser.h"

#include <httplib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <thread>

namespace flumpet::app {

namespace {

namespace fs = std::filesystem;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A directory is refused like a missing file.
    if (!in || fs::is_directory(path)) throw CommandError("cannot read " + path);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return std::move(bytes).str();
}

/// The rig as the page loads it: a binary glTF, exported on the fly from a scene file.
std::string rigBytes(const std::string& input, bool quiet) {
    const std::string extension = fs::path(input).extension().string();
    if (extension == ".gltf" || extension == ".glb") return readBytes(input);
    if (extension != ".json")
        throw CommandError(input +
                           ": view shows a rig glTF (.gltf, .glb) or a scene file (.json); rig a model first "
                           "(flumpet rig MODEL -o rig.json --gltf rig.gltf)");
    // A scene file is loaded into a session of its own and exported with its baked motion.
    Session session(quiet);
    const host::Document doc = session.loadScene(input);
    GltfNotes notes;
    notes.source = fs::path(input).filename().string();
    return gltfBytes(doc, true, session.engine().dynamics().bakedMotion(doc.id()), notes);
}

fs::path pageFolder() {
    const fs::path folder = FLUMPET_VIEWER_DIR;
    // Checks one three.js file as a sign that the page's packages are installed.
    if (!fs::exists(folder / "node_modules" / "three" / "build" / "three.module.js"))
        throw CommandError("the viewer page's packages are missing: run 'npm ci' in " + folder.string() +
                           " (scripts/demo and scripts/test install them)");
    return folder;
}

/// Opens the page in headless Chromium and waits until it has drawn the rig or given up.
std::unique_ptr<HeadlessPage> openPage(const std::string& url) {
    auto page = std::make_unique<HeadlessPage>(url, 1200, 900);
    // Polls every 20 ms for the page's viewer object, giving up after 60 seconds, then waits for
    // its loaded promise; the result holds ready and, on failure, an error.
    const nlohmann::json state = page->evaluate(R"(new Promise((resolve, reject) => {
        const started = Date.now();
        const check = () => window.flumpetViewer ? window.flumpetViewer.loaded.then(resolve)
            : Date.now() - started > 60000 ? reject(new Error('the page did not start (are its packages installed?)'))
            : setTimeout(check, 20);
        check();
    }))");
    if (!state.value("ready", false))
        throw CommandError("the page could not show the rig: " +
                           state.value("error", std::string("unknown error")));
    return page;
}

} // namespace

int viewCommand(const ViewOptions& o) {
    // The view name is checked before any loading or serving.
    if (o.view != "front" && o.view != "side" && o.view != "top")
        throw CommandError("--view takes front, side or top, not \"" + o.view + "\"");
    const std::string rig = rigBytes(o.input, o.quiet);
    const fs::path page = pageFolder();

    httplib::Server server;
    server.set_mount_point("/", page.string());
    // The server compresses text and application/javascript with brotli at its slowest setting:
    // seconds for three.js on every load, where sending it as it is takes milliseconds on this
    // machine. This JavaScript type is one it leaves alone.
    server.set_file_extension_and_mimetype_mapping("js", "application/x-javascript");
    server.Get("/rig.glb", [&rig](const httplib::Request&, httplib::Response& response) {
        response.set_content(rig, "model/gltf-binary");
    });
    // A given port is used or the command fails; port 0 or below lets the library pick a free
    // port.
    const int port = o.port > 0 ? (server.bind_to_port("127.0.0.1", o.port) ? o.port : -1)
                                : server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw CommandError("cannot listen on 127.0.0.1" +
                           (o.port > 0 ? ":" + std::to_string(o.port) : std::string()));
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";

    // Interactive viewing blocks here until the server stops.
    if (o.screenshot.empty() && !o.describe) {
        std::cout << "Viewing " << o.input << " at " << address << " (Ctrl+C to stop)" << std::endl;
        server.listen_after_bind();
        return 0;
    }
    std::thread serving([&server] { server.listen_after_bind(); });
    // The guard stops the server and joins its thread on every return or exception; being declared
    // after the thread, it is destroyed first, so the thread is joined before it is destroyed.
    struct Stop {
        httplib::Server& server;
        std::thread& serving;
        ~Stop() {
            server.stop();
            serving.join();
        }
    } stop{server, serving};
    char time[32];
    // %g gives the shortest form: 2.5 becomes "2.5" and 3 becomes "3".
    std::snprintf(time, sizeof time, "%g", o.time);
    const std::string url = address + "?screenshot&time=" + time + "&view=" + o.view;
    // Only the screenshot asks for a still page.
    const std::unique_ptr<HeadlessPage> browser = openPage(o.describe ? url : url + "&still");
    if (o.describe) {
        // The page as each action left it, then as it is at the end.
        nlohmann::json acted = nlohmann::json::array();
        for (const std::string& action : o.actions)
            acted.push_back(
                browser->evaluate("window.flumpetViewer.act(" + nlohmann::json(action).dump() + ")"));
        nlohmann::json described = browser->evaluate("window.flumpetViewer.describe()");
        if (!o.actions.empty()) described["acted"] = std::move(acted);
        std::cout << described.dump() << "\n";
        return 0;
    }
    std::ofstream picture(o.screenshot, std::ios::binary);
    picture << browser->screenshot();
    // A failed open or write shows up as a failed flush.
    if (!picture.flush()) throw CommandError("cannot write " + o.screenshot);
    if (!o.quiet) std::cerr << "Picture of " << o.input << " at " << time << " s -> " << o.screenshot << "\n";
    return 0;
}

} // namespace flumpet::app
