// `flumpet view`: serves a rig to the browser on this machine (the page in app/viewer), or renders
// that page in headless Chromium to a picture or to a description of what it loaded.
#pragma once

#include <string>
#include <vector>

namespace flumpet::app {

struct ViewOptions {
    std::string input;      ///< a rig glTF (.gltf, .glb) or a scene file (.json)
    int port = 0;           ///< 0: any free port
    std::string screenshot; ///< when set, render the page to this PNG and stop
    bool describe = false;  ///< render the page and print what it loaded, as JSON, then stop
    double time = 0.0;      ///< where the picture or description is taken in the baked motion (s)
    std::string view = "front";
    /// What an artist does on the page before it is described, in order: "hover SLOT" (a row of
    /// the mapping table), "click BODY" (on its collider in the picture), "warning N" (the Nth
    /// line of the report that names bodies, from 1).
    std::vector<std::string> actions;
    bool quiet = false;
};

/// Throws CommandError with one clear line when the file cannot be shown or Chromium is missing.
int viewCommand(const ViewOptions& options);

} // namespace flumpet::app
