// How far a bake has got, for the status bar: shown only once a bake has run for a while, so
// that the short bakes of a rope or a test stay quiet.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace flumpet::scene {

class BakeProgress {
  public:
    /// `show` takes a percent and a text; a negative percent ends the display.
    explicit BakeProgress(std::function<void(int32_t percent, const std::string& text)> show,
                          std::chrono::duration<double> quietFor = std::chrono::seconds(1));
    /// A frame is done, of `frames`.
    void frame(int64_t frame, int64_t frames);
    /// The bake is over: ends the display when anything was shown.
    void end();

  private:
    std::function<void(int32_t, const std::string&)> show_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::duration<double> quietFor_;
    /// When the display last changed, and the percent it showed (-1 before the first).
    std::chrono::steady_clock::time_point shownAt_;
    int32_t shownPercent_ = -1;
};

} // namespace flumpet::scene
