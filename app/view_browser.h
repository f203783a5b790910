// Headless Chromium driven over its DevTools pipe: opens one page, waits until the page says it is
// ready, runs scripts in it and takes its picture. Real time throughout, so the page's own clock
// tells how long it took.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <sys/types.h>
#include <vector>

namespace flumpet::app {

class HeadlessPage {
  public:
    /// Starts Chromium and opens url at width x height; throws CommandError when Chromium is
    /// missing or does not answer.
    HeadlessPage(const std::string& url, int width, int height);
    ~HeadlessPage();
    HeadlessPage(const HeadlessPage&) = delete;
    HeadlessPage& operator=(const HeadlessPage&) = delete;

    /// The value of a script (a promise is awaited); throws CommandError with the page's message
    /// when the script throws.
    nlohmann::json evaluate(const std::string& expression);
    /// The page as a PNG file's bytes.
    std::string screenshot();

  private:
    nlohmann::json call(const std::string& method, const nlohmann::json& params, bool inPage = true);
    nlohmann::json nextMessage();
    void waitForEvent(const std::string& method);

    pid_t pid_ = 0;
    int toBrowser_ = -1, fromBrowser_ = -1;
    int nextId_ = 1;
    std::string session_;
    std::string pending_;
    std::vector<std::string> events_; ///< events seen while waiting for an answer
    std::string profile_;
};

} // namespace flumpet::app
