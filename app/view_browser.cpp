/*
 * Drives headless Chromium over the DevTools pipe protocol. The constructor finds the browser on
 * PATH and spawns it in its own process group, with the command pipe on the child's descriptor 3
 * and the answer pipe on 4. It then attaches to a page target and navigates. call writes one
 * NUL-terminated JSON message with a fresh id, then reads messages through nextMessage until the
 * answer with that id arrives, noting the event names it passes so waitForEvent can see an event
 * that already came. The destructor asks the browser to close, waits, kills the group and removes
 * the temporary profile.
 */
#include "view_browser.h"

#include "object_paths.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace flumpet::app {

namespace {

namespace fs = std::filesystem;

/// A page of a million triangles on a busy machine drawn in software takes its time; a browser
/// silent for this long is taken as stuck.
constexpr int SilenceLimitMs = 300000;

// Each name is tried across every PATH directory before the next name, so a chromium anywhere on
// PATH wins over google-chrome; with PATH unset only /usr/bin is searched.
std::string chromium() {
    for (const char* name : {"chromium", "chromium-browser", "google-chrome"}) {
        const char* path = std::getenv("PATH");
        std::istringstream dirs(path ? path : "/usr/bin");
        for (std::string dir; std::getline(dirs, dir, ':');)
            if (const fs::path candidate = fs::path(dir) / name; access(candidate.c_str(), X_OK) == 0)
                return candidate;
    }
    throw CommandError("Chromium is needed to render the page: install it (sudo apt-get install chromium)");
}

/// A descriptor moved above the ones the child is given, closed on exec, so that placing the
/// child's 3 and 4 cannot overwrite it.
int highDescriptor(int fd) {
    // The copy is the lowest free descriptor from 10 up; the original is closed so only the high
    // copy stays open in this process.
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

// Characters outside the alphabet (padding, newlines) are skipped, and a byte comes out each time
// eight bits have gathered. Four characters give 24 bits and three bytes; two characters and "=="
// give 12 bits, one byte, and the four leftover bits are dropped.
std::string decodeBase64(const std::string& text) {
    std::array<int, 256> value;
    value.fill(-1);
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (size_t i = 0; i < alphabet.size(); ++i)
        value[static_cast<unsigned char>(alphabet[i])] = int(i);
    std::string bytes;
    bytes.reserve(text.size() * 3 / 4);
    int bits = 0, held = 0;
    for (const char c : text) {
        const int v = value[static_cast<unsigned char>(c)];
        if (v < 0) continue; // padding
        held = (held << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += char((held >> bits) & 0xff);
        }
    }
    return bytes;
}

} // namespace

HeadlessPage::HeadlessPage(const std::string& url, int width, int height) {
    const std::string program = chromium();
    // A browser that dies mid-message must end in an error line, not in a signal.
    std::signal(SIGPIPE, SIG_IGN);
    // Named by this process's id so runs at the same time get separate profiles; the destructor
    // removes it.
    profile_ = (fs::temp_directory_path() / ("flumpet-view-" + std::to_string(getpid()))).string();
    fs::create_directories(profile_);
    // --remote-debugging-pipe makes the browser read commands on its descriptor 3 and write
    // answers on 4, which the file actions below arrange.
    std::vector<std::string> args{program,
                                  "--headless=new",
                                  "--no-sandbox",
                                  "--enable-unsafe-swiftshader",
                                  "--disable-quic",
                                  "--no-first-run",
                                  "--disable-background-networking",
                                  "--disable-component-update",
                                  "--disable-sync",
                                  "--remote-debugging-pipe",
                                  "--user-data-dir=" + profile_,
                                  "--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                  "about:blank"};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    int commands[2], answers[2];
    if (pipe(commands) != 0 || pipe(answers) != 0) throw CommandError("cannot start Chromium: no pipe");
    for (int* fd : {&commands[0], &commands[1], &answers[0], &answers[1]})
        *fd = highDescriptor(*fd);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the new descriptor, so the child keeps 3 and 4 while the high
    // originals close at exec.
    posix_spawn_file_actions_adddup2(&actions, commands[0], 3);
    posix_spawn_file_actions_adddup2(&actions, answers[1], 4);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    // Its own process group, so that the helpers it starts can be ended with it.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const int failed = posix_spawn(&pid_, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // Closing the child's ends here means a browser that exits makes read return 0 rather than
    // block forever.
    close(commands[0]);
    close(answers[1]);
    toBrowser_ = commands[1];
    fromBrowser_ = answers[0];
    if (failed != 0) {
        // With pid_ cleared the destructor skips Browser.close and the kills but still closes the
        // pipes and removes the profile.
        pid_ = 0;
        throw CommandError("cannot start Chromium (" + program + ")");
    }

    // Browser-level calls go without a sessionId. The last page target listed is used, and a new
    // one is created only when none exists.
    const nlohmann::json targets = call("Target.getTargets", nlohmann::json::object(), false);
    std::string target;
    for (const nlohmann::json& t : targets["targetInfos"])
        if (t["type"] == "page") target = t["targetId"];
    if (target.empty()) target = call("Target.createTarget", {{"url", "about:blank"}}, false)["targetId"];
    // flatten lets page commands share this pipe, marked by the sessionId that call adds when
    // inPage is true.
    session_ = call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}}, false)["sessionId"];
    call("Emulation.setDeviceMetricsOverride",
         {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
    call("Page.enable", nlohmann::json::object());
    call("Page.navigate", {{"url", url}});
    // The load event may already have come in while the navigate answer was awaited; waitForEvent
    // checks events_ first for that case.
    waitForEvent("Page.loadEventFired");
}

HeadlessPage::~HeadlessPage() {
    if (pid_ > 0) {
        try {
            // Errors are ignored: the browser may already be gone.
            call("Browser.close", nlohmann::json::object(), false);
        } catch (const CommandError&) {
        }
        int status = 0;
        // Polls every 50 ms; after more than 5000 ms of waiting the browser is killed and reaped.
        for (int waited = 0; waitpid(pid_, &status, WNOHANG) == 0; waited += 50) {
            if (waited > 5000) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Renderer and GPU helpers still closing down once the browser has gone.
        kill(-pid_, SIGKILL);
    }
    if (toBrowser_ >= 0) close(toBrowser_);
    if (fromBrowser_ >= 0) close(fromBrowser_);
    std::error_code ignored;
    fs::remove_all(profile_, ignored);
}

// Messages are separated by NUL bytes; pending_ keeps bytes read past the last complete one. A
// message that fails to parse is dropped and the next one is tried.
nlohmann::json HeadlessPage::nextMessage() {
    for (;;) {
        if (const size_t end = pending_.find('\0'); end != std::string::npos) {
            nlohmann::json message = nlohmann::json::parse(pending_.substr(0, end), nullptr, false);
            pending_.erase(0, end + 1);
            if (!message.is_discarded()) return message;
            continue;
        }
        pollfd waiting{fromBrowser_, POLLIN, 0};
        if (poll(&waiting, 1, SilenceLimitMs) <= 0)
            throw CommandError("Chromium stopped answering while rendering the page");
        char buffer[65536];
        const ssize_t n = read(fromBrowser_, buffer, sizeof buffer);
        if (n <= 0) throw CommandError("Chromium failed to render the page");
        pending_.append(buffer, size_t(n));
    }
}

nlohmann::json HeadlessPage::call(const std::string& method, const nlohmann::json& params, bool inPage) {
    // Ids rise from 1, so an answer is matched only to its own call.
    const int id = nextId_++;
    nlohmann::json message{{"id", id}, {"method", method}, {"params", params}};
    if (inPage) message["sessionId"] = session_;
    const std::string text = message.dump() + '\0';
    // write may take only part of the text, so the rest is sent in a loop. With SIGPIPE ignored, a
    // closed pipe returns -1 and becomes an error.
    for (size_t sent = 0; sent < text.size();) {
        const ssize_t n = write(toBrowser_, text.data() + sent, text.size() - sent);
        if (n <= 0) throw CommandError("Chromium failed to render the page");
        sent += size_t(n);
    }
    for (;;) {
        nlohmann::json answer = nextMessage();
        // Events have no id; their names are kept so a later waitForEvent can find them.
        if (answer.contains("method")) events_.push_back(answer["method"]);
        if (answer.value("id", -1) != id) continue;
        if (answer.contains("error"))
            throw CommandError("Chromium: " + method + ": " + answer["error"].value("message", "failed"));
        return answer["result"];
    }
}

void HeadlessPage::waitForEvent(const std::string& method) {
    // events_ is never cleared, so an event recorded once satisfies every later wait for that
    // name. Events read by the loop below are not recorded.
    if (std::find(events_.begin(), events_.end(), method) != events_.end()) return;
    while (nextMessage().value("method", "") != method) {
    }
}

nlohmann::json HeadlessPage::evaluate(const std::string& expression) {
    const nlohmann::json result = call(
        "Runtime.evaluate", {{"expression", expression}, {"awaitPromise", true}, {"returnByValue", true}});
    // A script that throws still gets an answer without error; the page's message comes from the
    // exception's description, else from the details' text.
    if (result.contains("exceptionDetails")) {
        const nlohmann::json& details = result["exceptionDetails"];
        const std::string text =
            details.contains("exception") ? details["exception"].value("description", "") : "";
        throw CommandError("the page failed: " + (text.empty() ? details.value("text", "an error") : text));
    }
    // returnByValue makes the page send the value itself; a result with no value, such as
    // undefined, becomes null.
    return result["result"].value("value", nlohmann::json());
}

std::string HeadlessPage::screenshot() {
    // The browser sends the PNG as base64 in the data field.
    return decodeBase64(call("Page.captureScreenshot", {{"format", "png"}})["data"].get<std::string>());
}

} // namespace flumpet::app
