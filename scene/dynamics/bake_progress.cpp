/*
 * Throttles bake progress for a display callback. Nothing is shown until quietFor has passed since
 * construction, then at most one report a second, each with a new percent. end clears the display
 * only if something was shown.
 */
#include "scene/dynamics/bake_progress.h"

namespace flumpet::scene {

BakeProgress::BakeProgress(std::function<void(int32_t, const std::string&)> show,
                           std::chrono::duration<double> quietFor)
    : show_(std::move(show)), start_(std::chrono::steady_clock::now()), quietFor_(quietFor) {}

void BakeProgress::frame(int64_t frame, int64_t frames) {
    // A frames of zero would divide by zero below.
    if (!show_ || frames <= 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - start_ < quietFor_) return;
    // Frame 150 of 600 gives 25.
    const auto percent = static_cast<int32_t>(frame * 100 / frames);
    // At most once a second after the first, and only when the percent moved on.
    if (shownPercent_ >= 0 && (percent == shownPercent_ || now - shownAt_ < std::chrono::seconds(1))) return;
    shownPercent_ = percent;
    shownAt_ = now;
    show_(percent, "Baking: frame " + std::to_string(frame) + " of " + std::to_string(frames));
}

void BakeProgress::end() {
    if (show_ && shownPercent_ >= 0) show_(-1, "");
    shownPercent_ = -1;
}

} // namespace flumpet::scene
