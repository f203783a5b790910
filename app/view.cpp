#include "view.h"

#include "gltf_export.h"
#include "object_paths.h"
#include "session.h"

#include <httplib.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace flumpet::app {

namespace {

namespace fs = std::filesystem;

std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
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
        throw CommandError(input + ": view shows a rig glTF (.gltf, .glb) or a scene file (.json); rig a model first "
                                   "(flumpet rig MODEL -o rig.json --gltf rig.gltf)");
    Session session(quiet);
    const host::Document doc = session.loadScene(input);
    GltfNotes notes;
    notes.source = fs::path(input).filename().string();
    return gltfBytes(doc, true, session.engine().dynamics().bakedMotion(doc.id()), notes);
}

fs::path pageFolder() {
    const fs::path folder = FLUMPET_VIEWER_DIR;
    if (!fs::exists(folder / "node_modules" / "three" / "build" / "three.module.js"))
        throw CommandError("the viewer page's packages are missing: run 'npm ci' in " + folder.string() +
                           " (scripts/demo and scripts/test install them)");
    return folder;
}

std::string chromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const char* path = std::getenv("PATH");
        std::istringstream dirs(path ? path : "/usr/bin");
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (const fs::path candidate = fs::path(dir) / name; access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    throw CommandError("Chromium is needed to render the page: install it (sudo apt-get install chromium)");
}

/// Runs headless Chromium on the page and returns what it printed on standard output.
std::string runChromium(const std::vector<std::string>& pageArguments, const std::string& url) {
    const fs::path profile = fs::temp_directory_path() / ("flumpet-view-" + std::to_string(getpid()));
    fs::create_directories(profile);
    std::vector<std::string> args{chromium(), "--headless=new", "--no-sandbox",
                                  "--enable-unsafe-swiftshader", "--disable-quic", "--no-first-run",
                                  "--disable-background-networking", "--disable-component-update", "--disable-sync",
                                  "--user-data-dir=" + profile.string(), "--window-size=1200,900",
                                  "--virtual-time-budget=5000"};
    args.insert(args.end(), pageArguments.begin(), pageArguments.end());
    args.push_back(url);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe(out) != 0) throw CommandError("cannot start Chromium: no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string printed;
    if (failed == 0) {
        char buffer[65536];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) printed.append(buffer, size_t(n));
    }
    close(out[0]);
    int status = 0;
    if (failed == 0) waitpid(pid, &status, 0);
    std::error_code ignored;
    fs::remove_all(profile, ignored);
    if (failed != 0) throw CommandError("cannot start Chromium (" + args.front() + ")");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw CommandError("Chromium failed to render the page");
    return printed;
}

/// The page's description of what it loaded, from the element it writes it into.
std::string describedState(const std::string& dom) {
    const std::string open = "id=\"flumpet-state\" hidden=\"\">";
    const size_t from = dom.find(open);
    const size_t to = from == std::string::npos ? from : dom.find("</pre>", from);
    if (to == std::string::npos) throw CommandError("the page did not describe the rig (did it load?)");
    std::string text = dom.substr(from + open.size(), to - from - open.size());
    std::string json;
    for (size_t i = 0; i < text.size(); ++i) {
        static const std::pair<const char*, char> entities[]{{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}};
        bool replaced = false;
        for (const auto& [entity, c] : entities)
            if (text.compare(i, std::char_traits<char>::length(entity), entity) == 0) {
                json += c;
                i += std::char_traits<char>::length(entity) - 1;
                replaced = true;
                break;
            }
        if (!replaced) json += text[i];
    }
    return json;
}

} // namespace

int viewCommand(const ViewOptions& o) {
    if (o.view != "front" && o.view != "side" && o.view != "top")
        throw CommandError("--view takes front, side or top, not \"" + o.view + "\"");
    const std::string rig = rigBytes(o.input, o.quiet);
    const fs::path page = pageFolder();

    httplib::Server server;
    server.set_mount_point("/", page.string());
    server.Get("/rig.glb", [&rig](const httplib::Request&, httplib::Response& response) {
        response.set_content(rig, "model/gltf-binary");
    });
    const int port = o.port > 0 ? (server.bind_to_port("127.0.0.1", o.port) ? o.port : -1)
                                : server.bind_to_any_port("127.0.0.1");
    if (port <= 0) throw CommandError("cannot listen on 127.0.0.1" + (o.port > 0 ? ":" + std::to_string(o.port) : std::string()));
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/";

    if (o.screenshot.empty() && !o.describe) {
        std::cout << "Viewing " << o.input << " at " << address << " (Ctrl+C to stop)" << std::endl;
        server.listen_after_bind();
        return 0;
    }
    std::thread serving([&server] { server.listen_after_bind(); });
    struct Stop {
        httplib::Server& server;
        std::thread& serving;
        ~Stop() {
            server.stop();
            serving.join();
        }
    } stop{server, serving};
    char time[32];
    std::snprintf(time, sizeof time, "%g", o.time);
    const std::string url = address + "?screenshot&time=" + time + "&view=" + o.view;
    if (o.describe) {
        std::cout << describedState(runChromium({"--dump-dom"}, url)) << "\n";
        return 0;
    }
    const fs::path picture = fs::absolute(o.screenshot);
    std::error_code ignored;
    fs::remove(picture, ignored);
    runChromium({"--screenshot=" + picture.string()}, url);
    if (!fs::exists(picture)) throw CommandError("Chromium wrote no picture to " + o.screenshot);
    if (!o.quiet) std::cerr << "Picture of " << o.input << " at " << time << " s -> " << o.screenshot << "\n";
    return 0;
}

} // namespace flumpet::app
